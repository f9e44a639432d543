// Reading one full page of the media sync stream (2000 items, the page size the pull
// asks for), against parsing the same text into a JSON document alone.
#include <benchmark/benchmark.h>

#include <string>

#include "core/api/media_records.h"
#include "core/api/paging_fields.h"
#include "core/api/wire_codec.h"

namespace brendolax::api {
namespace {

// Goes through the project's own encoder, so the text has the shape the decoder reads. Field
// values vary with i but involve no clock or random source.
std::string MediaPageText() {
  PageResult<MediaWithKey> page;
  page.next_cursor = "eyJpZCI6IjEyMzQ1Njc4OTAxMjM0NSIsInUiOiIyMDI2LTAxLTAxIn0";
  page.has_next = true;
  page.query_time = base::Time::FromUnix(1'767'225'600, 123'456'789, 3600);
  for (int i = 0; i < 2000; ++i) {
    MediaWithKey item;
    Media& m = item.media;
    // The shift leaves the low 19 bits zero, so adding i (below 2000) gives each item its own id.
    // The base is about 2.1e18, which still fits in int64_t.
    m.default_fields.id = ID((int64_t{4'000'000'000'000} << 19) + i);
    m.default_fields.updated_at = base::Time::FromUnix(1'767'225'600 + i, 250'000'000);
    m.default_fields.status = MediaStatus::kUploaded;
    m.default_fields.version = static_cast<int16_t>(1 + i % 5);
    m.default_fields.format = 3;
    m.type = static_cast<MediaType>(i % 3);
    m.timestamp = 1'767'225'600'000 + i;
    m.aspect_ratio = 4.0f / 3.0f;
    // The fill byte wraps at 256, so item 256 repeats item 0's bytes; only the lengths stay fixed.
    m.cry_meta = Bytes(320, static_cast<uint8_t>(i));
    m.created_by = ID(987'654'321);
    m.liked = i % 7 == 0;
    item.cry_key = Bytes(60, static_cast<uint8_t>(i * 3));
    page.result.push_back(std::move(item));
  }
  wire::EncodeState state;
  return wire::Encode(page, state).dump();
}

// Built on the first call and kept. Both benchmarks fetch it before their loops, so encoding is
// never timed and both read identical text.
const std::string& PageText() {
  static const std::string text = MediaPageText();
  return text;
}

void BM_ParseMediaPageJsonOnly(benchmark::State& state) {
  const std::string& text = PageText();
  for (auto _ : state) {
    auto document = wire::ParseFirstValue(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMediaPageJsonOnly)->Unit(benchmark::kMillisecond);

void BM_DecodeMediaSyncPage(benchmark::State& state) {
  const std::string& text = PageText();
  for (auto _ : state) {
    // A fresh page each round means the size check counts this decode's items alone; building and
    // destroying it is part of the measured time.
    PageResult<MediaWithKey> page;
    auto decoded = wire::Decode(text, page);
    if (!decoded || page.result.size() != 2000) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 2000));
}
BENCHMARK(BM_DecodeMediaSyncPage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::api
