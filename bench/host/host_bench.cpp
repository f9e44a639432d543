// The view-model host as a shell sees it:
// - SendEventByID to Handle: an event handled on the caller's thread ("login"), whose state
//   reaches Handle before the call returns, and one handled on a thread of the host's
//   ("album"), timed until its state arrives;
// - the DEBUG text of events and states, with DEBUG lines off (goal: costs nothing) and on,
//   for a login event and for the state of an upload queue of 1,000 items;
// - encoding a 300-entry grid snapshot for a shell, against the bare runtime's
//   SerializeToString.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "core/base/log.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/host/binding.h"
#include "core/host/build_view_models.h"
#include "core/i18n/translations.h"

namespace brendolax::host {
namespace {

// Builds every record its level lets through, and writes none.
class DiscardHandler : public base::Handler {
 public:
  explicit DiscardHandler(base::Level level) : level_(level) {}
  bool Enabled(base::Level level) const override { return level >= level_; }
  void Handle(const base::Record& record) override { benchmark::DoNotOptimize(&record); }
  std::shared_ptr<base::Handler> WithAttrs(base::AttrList) const override {
    return std::make_shared<DiscardHandler>(level_);
  }
  std::shared_ptr<base::Handler> WithGroup(std::string_view) const override {
    return std::make_shared<DiscardHandler>(level_);
  }

 private:
  base::Level level_;
};

class CountingHandler : public CallbackHandler {
 public:
  void Handle(const std::string& state) override {
    benchmark::DoNotOptimize(state.data());
    count.fetch_add(1, std::memory_order_release);
    count.notify_all();
  }
  std::atomic<int64_t> count{0};
};

struct Host {
  explicit Host(base::Level level)
      : host(*BuildViewModels(base::Logger(std::make_shared<DiscardHandler>(level)), "1.5.1",
                              "desktop", library.repo(), translations)) {}
  db::testing::RepoFixture library;
  i18n::Translations translations;
  std::unique_ptr<ViewModels> host;
};

std::string TypedEmail() {
  LoginEvent event;
  event.mutable_textinput()->set_field("email");
  event.mutable_textinput()->set_value("someone@example.org");
  return event.SerializeAsString();
}

// Each event pushes `states` states; the time runs until the last of them has arrived.
void BM_SendEventByIdToHandle(benchmark::State& state, const char* name, std::string event,
                              int64_t states, base::Level level) {
  Host h(level);
  const auto handler = std::make_shared<CountingHandler>();
  const int64_t id = h.host->AcquireViewModel(name, "", handler);
  for (auto _ : state) {
    const int64_t until = handler->count.load(std::memory_order_acquire) + states;
    if (!h.host->SendEventByID(id, event)) state.SkipWithError("event refused");
    // Sleeps rather than spins, leaving the core to the thread that handles the event.
    for (int64_t seen; (seen = handler->count.load(std::memory_order_acquire)) < until;) {
      handler->count.wait(seen, std::memory_order_acquire);
    }
  }
}
std::string AlbumRefresh() {
  AlbumEvent event;
  event.set_refresh(true);
  return event.SerializeAsString();
}
BENCHMARK_CAPTURE(BM_SendEventByIdToHandle, login_debug_off, "login", TypedEmail(), 1,
                  base::kLevelInfo);
BENCHMARK_CAPTURE(BM_SendEventByIdToHandle, login_debug_on, "login", TypedEmail(), 1,
                  base::kLevelDebug);
// Without a delegate a refresh shows its indicator and then the empty folder.
BENCHMARK_CAPTURE(BM_SendEventByIdToHandle, album_thread_debug_off, "album", AlbumRefresh(), 2,
                  base::kLevelInfo)
    ->UseRealTime();

void BM_UploadQueueState(benchmark::State& state, base::Level level) {
  Host h(level);
  screens::UploadViewModel& upload = *h.host->models().upload;
  upload.SetTotalItems(1000);
  for (int64_t id = 0; id < 1000; ++id) {
    upload.AddItem(id, id % 3, screens::kUploadUploading, "IMG_" + std::to_string(id) + ".HEIC",
                   "/Users/me/Pictures/IMG_" + std::to_string(id) + ".HEIC", 4'000'000 + id);
  }
  for (auto _ : state) {
    const std::string bytes = h.host->GetCurrentState("upload");
    if (bytes.empty()) state.SkipWithError("no state");
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK_CAPTURE(BM_UploadQueueState, debug_off, base::kLevelInfo)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UploadQueueState, debug_on, base::kLevelDebug)->Unit(benchmark::kMicrosecond);

// A scrolled grid: a header opening every section of 30, media tiles with their thumbnails.
GridViewSnapshot GridOf300() {
  GridViewSnapshot s;
  s.mutable_visiblerange()->set_start(1'020);
  s.mutable_visiblerange()->set_end(1'071);
  s.set_columncount(4);
  s.set_totalcount(25'000);
  s.set_showscrollbar(true);
  s.set_scrollbarpreviewlabel("Oktober 2019");
  for (int i = 0; i < 300; ++i) {
    GridEntry* entry = s.add_entries();
    entry->set_index(1'000 + i);
    if (i % 30 == 0) {
      entry->mutable_header()->set_label("Oktober 2019");
      continue;
    }
    InViewItem* media = entry->mutable_media();
    media->set_id(500'000 + i);
    media->set_index(1'000 + i);
    media->set_thumbnailurl("/home/me/.cache/brendolax/thumbs/" + std::to_string(500'000 + i));
    media->set_sizebytes(2'000'000 + i);
    media->set_uploadprogress(-1);
  }
  return s;
}

void BM_EncodeGridSnapshot(benchmark::State& state, bool host) {
  const GridViewSnapshot snapshot = GridOf300();
  const base::Logger logger(std::make_shared<DiscardHandler>(base::kLevelInfo));
  for (auto _ : state) {
    std::string bytes;
    if (host) {
      bytes = MarshalMessage("grid", "state", logger, snapshot);
    } else {
      snapshot.SerializeToString(&bytes);
    }
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK_CAPTURE(BM_EncodeGridSnapshot, host_marshal, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EncodeGridSnapshot, raw_serialize, false)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brendolax::host
