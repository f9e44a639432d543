// A 64 MiB medium downloaded from the fake service on the loopback, through its redirect
// to the fake's storage, and opened with its key: the rate, and how far the process's
// peak memory rises above what it held before, as a multiple of the file's size (the
// sealed body and the opened one are held once each, so about 2).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/api/api_client.h"
#include "core/api/download.h"
#include "core/api/testing/stateful_fake.h"
#include "core/base/log.h"
#include "core/crypto/seal.h"

namespace brendolax::api {
namespace {

constexpr int64_t kFileBytes = int64_t{64} << 20;
constexpr int64_t kMediumId = 4242;

double PeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024;  // reported in KiB
}

double ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void BM_Download64MiB(benchmark::State& state) {
  const crypto::Bytes key(32, 9);
  testing::StatefulFake fake;
  {
    // Never more than two copies at once here, so that the peak below is the download's.
    crypto::Bytes sealed;
    {
      const crypto::Bytes plain(static_cast<size_t>(kFileBytes), 0x5a);
      sealed = crypto::Encrypt(plain, key).value();
    }
    fake.With([&](testing::FakeState& s) {
      s.media_files.Put(ID(kMediumId), "1920le", "", std::string(sealed.begin(), sealed.end()));
    });
  }
  ApiClient client(fake.BaseUrl(), "bench", base::DefaultLogger());
  progress::NilUpdater progress;
  const base::Context ctx = base::Context::Background();

  const double before = ResidentBytes();
  for (auto _ : state) {
    auto plain = DownloadMediaUrl(ctx, client, ID(kMediumId), "1920le", key, progress);
    if (!plain || static_cast<int64_t>(plain->size()) != kFileBytes) {
      state.SkipWithError("download failed");
      return;
    }
    benchmark::DoNotOptimize(plain->data());
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
  state.counters["peak_growth_x_file"] = (PeakBytes() - before) / static_cast<double>(kFileBytes);
}
BENCHMARK(BM_Download64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace brendolax::api
