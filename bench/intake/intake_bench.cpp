// The intake during a folder scan, against the scan's walk alone: 10,000 new files, then
// the same 10,000 files once more (all known). Items per second of each; the ratio of
// walk to intake is the share of a scan's time the walk takes. Two ways in: the rescan
// of a folder, which hands the host's page of items to the intake as a whole, and the
// command line's scan, which hands over one file at a time. The new files are also taken
// in turns with a library without the triggers that count the timeline's hours: the
// ratio is what the triggers add.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench/peer_ratio.h"
#include "bench/timeline_triggers.h"
#include "core/base/testing/temp_folder.h"
#include "core/intake/folder_rescan.h"
#include "core/intake/testing/intake_fixture.h"
#include "core/platform/directory_walk.h"
#include "core/platform/media_type.h"
#include "core/platform/testing/fake_host.h"
#include "platform.pb.h"

namespace brendolax::intake {
namespace {

constexpr int kFiles = 10'000;

// A watched folder of kFiles empty photos in 100 subfolders.
const std::string& WatchedFolder() {
  static const auto folder = [] {
    auto f = std::make_unique<base::testing::TempFolder>();
    for (int d = 0; d < 100; ++d) {
      const std::string dir = f->path() + "/album" + std::to_string(d);
      std::filesystem::create_directories(dir);
      for (int i = 0; i < kFiles / 100; ++i)
        std::ofstream(dir + "/IMG_" + std::to_string(i) + ".jpg");
    }
    return f;
  }();
  return folder->path();
}

// The walk of a scan: every file with its type and modification time.
template <class PerFile>
void Walk(PerFile&& per_file) {
  const base::Result<> walked = platform::WalkDirectory(
      WatchedFolder(),
      {.file = [&](const std::string& path, const struct statx*) -> base::Result<> {
         std::error_code ec;
         const auto written = std::filesystem::last_write_time(path, ec);
         benchmark::DoNotOptimize(written);
         per_file(path, platform::MediaType(path));
         return base::Ok();
       },
       .failed = [](const std::string&, const base::Error&) {}});
  if (!walked) std::abort();
}

void BM_WalkAlone(benchmark::State& state) {
  for (auto _ : state) {
    int n = 0;
    Walk([&](const std::string&, int64_t) { ++n; });
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void Intake(testing::IntakeFixture& f) {
  Walk([&](const std::string& path, int64_t type) {
    const std::string folder = std::filesystem::path(path).parent_path().filename();
    if (!f.intake().AddLocalMediaItem(base::Context::Background(), path, "2024-05-01T10:00:00Z",
                                      type, folder)) {
      std::abort();
    }
  });
}

// A scan runs logged in (the hub's mapping of a new medium reads the account), and with
// no debug lines: the command line logs errors only, unless asked for more. Here the
// intake's info line of each new medium is still written.
std::unique_ptr<testing::IntakeFixture> Fixture() {
  auto f = std::make_unique<testing::IntakeFixture>("cli", base::kLevelInfo);
  f->SetSetting("backupMode", "all");
  f->SetSetting("backupCamera", "true");
  f->LogIn();
  return f;
}

// The host's page of a rescan, as the desktop builds it from the walk.
std::string PageOfWalk() {
  ::platform::LocalMediaItems page;
  Walk([&](const std::string& path, int64_t type) {
    const std::filesystem::path p(path);
    ::platform::LocalMediaItemData* item = page.add_items();
    item->set_uri(path);
    item->set_name(p.filename());
    item->set_timestamp("2024-05-01T10:00:00Z");
    item->add_collections(p.parent_path().filename());
    item->set_type(static_cast<::platform::LocalMediaItemType>(type));
  });
  page.set_next_cursor("2024-05-02T00:00:00Z");
  page.set_count(page.items_size());
  return page.SerializeAsString();
}

class PageHost final : public platform::testing::FakeHost {
 public:
  explicit PageHost(std::string page)
      : platform::testing::FakeHost("/tmp"), page_(std::move(page)) {}
  base::Result<std::string> RescanFolder(const std::string&) override { return page_; }

 private:
  std::string page_;
};

void Rescan(testing::IntakeFixture& f, PageHost& host) {
  if (!FolderRescan(host, f.intake()).Rescan(base::Context::Background(), WatchedFolder())) {
    std::abort();
  }
}

void BM_RescanOfNewFiles(benchmark::State& state) {
  PageHost host(PageOfWalk());
  for (auto _ : state) {
    state.PauseTiming();
    auto f = Fixture();
    state.ResumeTiming();
    Rescan(*f, host);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_RescanOfKnownFiles(benchmark::State& state) {
  PageHost host(PageOfWalk());
  auto f = Fixture();
  Rescan(*f, host);
  for (auto _ : state) Rescan(*f, host);
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_IntakeOfNewFiles(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto f = Fixture();
    state.ResumeTiming();
    Intake(*f);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_IntakeOfKnownFiles(benchmark::State& state) {
  auto f = Fixture();
  Intake(*f);
  for (auto _ : state) Intake(*f);
  state.SetItemsProcessed(state.iterations() * kFiles);
}

// Each round takes the new files into two fresh libraries, one of them without the
// timeline's triggers; the sides are timed by the processor time they take.
template <class Take>
void AgainstNoTimelineHours(benchmark::State& state, Take take) {
  bench::PeerRatio ratio(bench::PeerRatio::Clock::kThreadCpu);
  for (auto _ : state) {
    auto ours = Fixture(), peer = Fixture();
    bench::DropTimelineHourTriggers(peer->library());
    ratio.Round([&] { take(*ours); }, [&] { take(*peer); });
  }
  ratio.Report(state);
}

void BM_RescanOfNewFilesAgainstNoTimelineHours(benchmark::State& state) {
  PageHost host(PageOfWalk());
  AgainstNoTimelineHours(state, [&](testing::IntakeFixture& f) { Rescan(f, host); });
}

void BM_IntakeOfNewFilesAgainstNoTimelineHours(benchmark::State& state) {
  AgainstNoTimelineHours(state, [](testing::IntakeFixture& f) { Intake(f); });
}

BENCHMARK(BM_WalkAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RescanOfNewFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RescanOfKnownFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IntakeOfNewFiles)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_IntakeOfKnownFiles)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RescanOfNewFilesAgainstNoTimelineHours)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_IntakeOfNewFilesAgainstNoTimelineHours)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
}  // namespace brendolax::intake
