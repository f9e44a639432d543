// An upload run of 1,000 small photos to the fake of the service on loopback:
// media per second and the share of the five slots' time spent idle; then, on
// one thread, the CPU one medium costs in each of its phases: the import
// (hashing, metadata), the render of its representations (the renderer's child
// processes included) and the sealing of what is sent.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "core/crypto/seal.h"
#include "core/intake/testing/upload_run_fixture.h"
#include "core/upload/borrowed_original.h"
#include "core/utils/process/system_info.h"

namespace brendolax::intake {
namespace {

constexpr int kRunPhotos = 1000;
constexpr int kSplitPhotos = 40;

// CPU seconds of this thread and of the children it has waited for.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  const auto tv = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return ts.tv_sec + ts.tv_nsec / 1e9 + tv(children.ru_utime) + tv(children.ru_stime);
}

// Adds up the time media spend in the upload: the busy time of the slots.
class SlotClock final : public MediumUploader {
 public:
  explicit SlotClock(MediumUploader& inner) : inner_(inner) {}
  base::Result<> Upload(const base::Context& ctx, const db::Medium& m,
                        const std::vector<std::string>& allowed, std::string_view mode,
                        const FollowUp& follow_up) override {
    const auto start = std::chrono::steady_clock::now();
    base::Result<> uploaded = inner_.Upload(ctx, m, allowed, mode, follow_up);
    busy_ns_ += (std::chrono::steady_clock::now() - start).count();
    if (!uploaded) failed_++;
    return uploaded;
  }
  double busy_seconds() const { return busy_ns_.load() / 1e9; }
  int failed() const { return failed_.load(); }

 private:
  MediumUploader& inner_;
  std::atomic<int64_t> busy_ns_{0};
  std::atomic<int> failed_{0};
};

void BM_UploadRunOfSmallPhotos(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    testing::UploadRunFixture f;
    if (!f.repo().SetBackupMode(base::Context(), "all")) std::abort();
    for (int i = 0; i < kRunPhotos; ++i) f.WaitingPhoto("p" + std::to_string(i) + ".jpg");
    SlotClock clock(f.medium_upload());
    auto run = f.MakeRun(clock, utils::UsableProcessors());
    state.ResumeTiming();

    const auto start = std::chrono::steady_clock::now();
    run->ProcessUploadItems(base::Context());
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    state.counters["media_per_s"] = kRunPhotos / wall;
    state.counters["slots_idle_pct"] = 100.0 * (1.0 - clock.busy_seconds() / (kUploadSlots * wall));
    state.counters["failed"] = clock.failed();
    state.counters["on_service"] = static_cast<double>(f.MediaOnService());
  }
}
BENCHMARK(BM_UploadRunOfSmallPhotos)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PerMediumCpuSplit(benchmark::State& state) {
  for (auto _ : state) {
    testing::UploadRunFixture f;
    double import = 0, render = 0, seal = 0;
    const crypto::Bytes key(32, 7);
    for (int i = 0; i < kSplitPhotos; ++i) {
      const int64_t id = f.WaitingPhoto("s" + std::to_string(i) + ".jpg");
      double t = CpuSeconds();
      if (!f.uploads().Import(id)) std::abort();
      import += CpuSeconds() - t;

      db::Medium row = f.Row(id);
      auto source = f.uploads().service().PrepareUploadSource(id, *row.local_reference);
      if (!source) std::abort();
      t = CpuSeconds();
      auto set = f.uploads().provider().GetAllImageRepresentationReader(
          base::Context(), &row, upload::Borrow(source->Reader()));
      if (!set) std::abort();
      render += CpuSeconds() - t;

      t = CpuSeconds();
      for (auto& [name, reader] : *set) {
        auto sealed = crypto::EncryptReaderWithSize(*reader, reader->Size(), key);
        if (!sealed) std::abort();
        benchmark::DoNotOptimize(sealed->data());
      }
      seal += CpuSeconds() - t;
      for (auto& [name, reader] : *set) (void)reader->Release();
      (void)source->Release();
    }
    state.counters["import_ms"] = 1e3 * import / kSplitPhotos;
    state.counters["render_ms"] = 1e3 * render / kSplitPhotos;
    state.counters["seal_ms"] = 1e3 * seal / kSplitPhotos;
  }
}
BENCHMARK(BM_PerMediumCpuSplit)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brendolax::intake
