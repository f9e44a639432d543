// A first clustering run over 1,000 and 5,000 stored faces (read, DBSCAN, one write per
// cluster and per membership, a picture per cluster) against DBSCAN alone over the same
// faces in memory: the ratio is what storing the result costs. And the extension of 100
// new faces over a clustered library of 5,000, one or two nearest-neighbour queries each.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "core/base/testing/log_capture.h"
#include "core/ml/testing/model_platform.h"
#include "core/search/face/cluster_params.h"
#include "core/search/face/cluster_service.h"
#include "core/search/face/testing/cluster_library.h"
#include "core/search/face/testing/face_points.h"
#include "core/search/face/testing/fake_thumbnails.h"

namespace brendolax::face {
namespace {

// Fills a library with synthetic faces and times ClusterService::RunClustering over it, next to
// the bare cluster builder. The service benchmarks undo the previous result with SQL while the
// clock is paused, so each iteration starts from unassigned faces. The in-memory benchmark gets
// its faces from the same People call with the same seed, which is what makes its time comparable
// with a first run at an equal argument.
constexpr int kFacesPerPerson = 10;

// The order of the members matters: host is initialised from runner, and service is built over
// lib, thumbs, host and translations. Standing last, service is destroyed before all of them.
struct Bench {
  base::LogCapture quiet{base::kLevelError};
  testing::ClusterLibrary lib;
  testing::FakeThumbnails thumbs;
  // Answers a model run with an empty set of rows, so no model file has to exist.
  ml::testing::FakeOnnxRunner runner{
      [](auto&&...) -> base::Result<platform::FloatRows> { return platform::FloatRows{}; }};
  ml::testing::ModelPlatform host{runner, "/nonexistent"};
  i18n::Translations translations;
  std::unique_ptr<ClusterService> service;

  explicit Bench(const std::vector<FaceDetection>& faces) {
    base::SetDefaultLogger(quiet.logger());
    for (const FaceDetection& f : faces) {
      lib.AddFace({.id = f.id, .media_id = f.media_id, .embedding = f.embedding});
    }
    service =
        std::make_unique<ClusterService>(lib.repo(), thumbs, host, quiet.logger(), translations);
  }
  // Puts the library back to its state before clustering: no cluster rows, and cluster_id 0 for
  // each face. Without this a second iteration would time a run over faces that already have their
  // cluster.
  void Forget() {
    lib.fixture().Exec("DELETE FROM clusters");
    lib.fixture().Exec("UPDATE face_embeddings SET cluster_id = 0, core = 0");
  }
};

// Rounds n down to whole people: 1,000 gives 100 people of 10 faces, and 105 would give 10 people,
// so 100 faces.
std::vector<FaceDetection> People(int n, uint32_t seed = 42) {
  return testing::PeopleLibrary(n / kFacesPerPerson, kFacesPerPerson, seed);
}

void BM_FirstClusteringRun(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Bench bench(People(n));
  for (auto _ : state) {
    state.PauseTiming();
    bench.Forget();
    state.ResumeTiming();
    if (auto run = bench.service->RunClustering({}, nullptr); !run) {
      state.SkipWithError(run.error().Message().c_str());
    }
  }
  // Forget runs before a clustering and not after it, so the clusters of the last iteration are
  // still there to be counted.
  state.counters["clusters"] =
      static_cast<double>(bench.lib.Count("SELECT COUNT(*) FROM clusters"));
}

void BM_DBScanInMemory(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Static, so that the capture outlives this function, whose logger stays the default after the
  // return.
  static const base::LogCapture quiet(base::kLevelError);
  base::SetDefaultLogger(quiet.logger());
  const std::vector<FaceDetection> library = People(n);
  const DBScanClusterBuilder builder(DefaultMinDensity(n), DynamicThreshold(n), nullptr,
                                     quiet.logger(), {.threads = 2});
  for (auto _ : state) {
    state.PauseTiming();
    // BuildCluster gets a fresh copy in each round, made off the clock, so nothing it may change
    // in the faces carries over to the next.
    std::vector<FaceDetection> faces = library;
    state.ResumeTiming();
    benchmark::DoNotOptimize(builder.BuildCluster({}, faces, nullptr).value());
  }
}

void BM_ExtendByOneHundredFaces(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Bench bench(People(n));
  (void)bench.service->RunClustering({}, nullptr);
  // The same people photographed again.
  std::vector<FaceDetection> later = People(100, 7);
  // Moves the new ids past those of the stored library, so id 1 becomes 1,000,001. The reset in
  // the loop below finds the new faces by this offset.
  for (FaceDetection& f : later) f.id += 1'000'000, f.media_id = f.id;
  for (const FaceDetection& f : later) {
    bench.lib.AddFace({.id = f.id, .media_id = f.media_id, .embedding = f.embedding});
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Only the added faces lose their cluster. The older ones keep theirs, so the run extends a
    // clustered library again instead of starting over.
    bench.lib.fixture().Exec("UPDATE face_embeddings SET cluster_id = 0 WHERE id > 1000000");
    state.ResumeTiming();
    if (auto run = bench.service->RunClustering({}, nullptr); !run) {
      state.SkipWithError(run.error().Message().c_str());
    }
  }
}

BENCHMARK(BM_FirstClusteringRun)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_DBScanInMemory)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExtendByOneHundredFaces)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace brendolax::face
