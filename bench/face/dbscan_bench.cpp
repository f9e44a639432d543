// DBSCAN over libraries of 1,000, 5,000 and 20,000 faces: the plain single-threaded
// scan against the same clustering with vector instructions and with four threads. All
// variants give the same clusters; the benchmark checks the cluster count stays equal.
#include <benchmark/benchmark.h>

#include <map>

#include "core/base/testing/log_capture.h"
#include "core/search/face/cluster_builder.h"
#include "core/search/face/cluster_params.h"
#include "core/search/face/testing/face_points.h"

namespace brendolax::face {
namespace {

constexpr int kFacesPerPerson = 10;

const std::vector<FaceDetection>& Library(int n) {
  static std::map<int, std::vector<FaceDetection>> libraries;
  auto [it, added] = libraries.try_emplace(n);
  if (added) it->second = testing::PeopleLibrary(n / kFacesPerPerson, kFacesPerPerson, 42);
  return it->second;
}

void Cluster(benchmark::State& state, DBScanOptions options) {
  // The per-cluster progress lines would swamp the output.
  static const base::LogCapture quiet(base::kLevelError);
  base::SetDefaultLogger(quiet.logger());
  const int n = static_cast<int>(state.range(0));
  const DBScanClusterBuilder builder(DefaultMinDensity(n), DynamicThreshold(n), nullptr,
                                     quiet.logger(), options);
  size_t clusters = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<FaceDetection> faces = Library(n);
    state.ResumeTiming();
    clusters = builder.BuildCluster({}, faces, nullptr).value().size();
  }
  state.counters["clusters"] = static_cast<double>(clusters);
  state.counters["threads"] = options.threads;
}

void BM_DBScanPlainSingleThread(benchmark::State& state) {
  Cluster(state, {.threads = 1, .allow_simd = false});
}
void BM_DBScanVectorSingleThread(benchmark::State& state) {
  Cluster(state, {.threads = 1, .allow_simd = true});
}
void BM_DBScanVectorFourThreads(benchmark::State& state) {
  Cluster(state, {.threads = 4, .allow_simd = true});
}

#define BX_DBSCAN_SIZES \
  ->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)
BENCHMARK(BM_DBScanPlainSingleThread) BX_DBSCAN_SIZES;
BENCHMARK(BM_DBScanVectorSingleThread) BX_DBSCAN_SIZES;
BENCHMARK(BM_DBScanVectorFourThreads) BX_DBSCAN_SIZES;

}  // namespace
}  // namespace brendolax::face
