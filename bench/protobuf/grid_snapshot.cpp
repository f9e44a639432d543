// Cost of handing one timeline-grid state to a shell: the grid renders a fresh snapshot
// after every change (scrolling included), the host encodes it and the shell decodes it.
// The snapshot holds the window of about 200 entries that a scrolled grid keeps loaded.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "core/protobuf/wire.h"
#include "viewmodels.pb.h"

namespace {

constexpr int kEntries = 200;
constexpr int kMediaPerSection = 24;  // a header opens every section
constexpr int64_t kFirstIndex = 4'800;

GridViewSnapshot GridWindow() {
  GridViewSnapshot snapshot;
  snapshot.mutable_visiblerange()->set_start(kFirstIndex + 80);
  snapshot.mutable_visiblerange()->set_end(kFirstIndex + 119);
  snapshot.set_columncount(4);
  snapshot.set_totalcount(12'345);
  snapshot.set_grouping(GRID_GROUPING_MONTH);
  snapshot.set_showscrollbar(true);
  snapshot.set_scrollbarpreviewindex(kFirstIndex + 80);
  snapshot.set_scrollbarpreviewlabel("März 2021");
  snapshot.set_pendingscrollseq(7);
  snapshot.mutable_context();
  snapshot.mutable_viewer();  // closed: present and empty
  for (int i = 0; i < kEntries; ++i) {
    GridEntry* entry = snapshot.add_entries();
    const int64_t index = kFirstIndex + i;
    entry->set_index(index);
    if (i % (kMediaPerSection + 1) == 0) {
      entry->mutable_header()->set_label("März 2021");
      continue;
    }
    InViewItem* media = entry->mutable_media();
    const int64_t id = 880'000 + i;
    media->set_id(id);
    media->set_index(index);
    media->set_icon(i % 10 == 0 ? NOT_UPLOADED : UPLOADED);
    media->set_thumbnailurl("/home/user/.cache/brendolax/media/150sq/" + std::to_string(id) +
                            ".webp");
    media->set_liked(i % 7 == 0);
    media->set_mediatype(i % 9 == 0 ? 1 : 0);
    if (media->mediatype() == 1) media->set_label("01:23");
    media->set_ownedbyuser(true);
    media->set_uploadprogress(-1);
    media->set_sizebytes(3'500'000 + 1'000 * i);
  }
  return snapshot;
}

// Each benchmark runs twice in one binary: through the project's codec, which also checks
// every text for UTF-8 before it writes, and through the bare runtime as the peer.
std::string CodecEncode(const GridViewSnapshot& snapshot) {
  auto bytes = brendolax::protobuf::Encode(snapshot);
  return bytes.has_value() ? *std::move(bytes) : std::string();
}
std::string RuntimeEncode(const GridViewSnapshot& snapshot) { return snapshot.SerializeAsString(); }
bool CodecDecode(const std::string& bytes, GridViewSnapshot& out) {
  return brendolax::protobuf::Decode(bytes, out).has_value();
}
bool RuntimeDecode(const std::string& bytes, GridViewSnapshot& out) {
  return out.ParseFromString(bytes);
}

template <class EncodeFn>
void BM_EncodeGridSnapshot(benchmark::State& state, EncodeFn encode) {
  const GridViewSnapshot snapshot = GridWindow();
  size_t size = 0;
  for (auto _ : state) {
    const std::string bytes = encode(snapshot);
    if (bytes.empty()) state.SkipWithError("encoding failed");
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
  state.counters["wire_bytes"] = static_cast<double>(size);
}
BENCHMARK_CAPTURE(BM_EncodeGridSnapshot, codec, CodecEncode);
BENCHMARK_CAPTURE(BM_EncodeGridSnapshot, runtime, RuntimeEncode);

template <class DecodeFn>
void BM_DecodeGridSnapshot(benchmark::State& state, DecodeFn decode) {
  const std::string bytes = GridWindow().SerializeAsString();
  for (auto _ : state) {
    GridViewSnapshot decoded;  // a shell decodes every state into a fresh message
    if (!decode(bytes, decoded)) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK_CAPTURE(BM_DecodeGridSnapshot, codec, CodecDecode);
BENCHMARK_CAPTURE(BM_DecodeGridSnapshot, runtime, RuntimeDecode);

}  // namespace
