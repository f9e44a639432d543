// One nearest-neighbour query of the face clustering (every face within a distance of a
// new face) over 10,000 and 100,000 faces, against a scan of the same vectors in memory,
// both in turns: the ratio is the cost of asking the vector table instead of holding
// every vector in the process.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "core/base/text_handler.h"
#include "core/db/queries/db.h"
#include "core/db/queries/open.h"
#include "core/db/repo/closest_faces.h"
#include "core/db/repo/face_store.h"

namespace brendolax::db {
namespace {

constexpr int kDimensions = 128;
constexpr int kNeighbours = 25;  // faces planted near the query, the rest far away
constexpr double kMaxDistance = 0.6;
constexpr int64_t kModel = 1;

base::Logger Quiet() {
  return base::Logger(std::make_shared<base::TextHandler>(
      [](std::string_view) {}, std::make_shared<base::LevelVar>(base::kLevelError + 1)));
}

std::vector<float> UnitVector(std::mt19937& random) {
  std::normal_distribution<float> normal;
  std::vector<float> v(kDimensions);
  float norm = 0;
  for (float& x : v) {
    x = normal(random);
    norm += x * x;
  }
  for (float& x : v) x /= std::sqrt(norm);
  return v;
}

// A library of `count` faces of random unit vectors, kNeighbours of them close to the
// query vector; the same vectors are kept in memory for the scan.
class FaceLibrary {
 public:
  explicit FaceLibrary(int count) : logger_(Quiet()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "bx-faces-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) ? pattern : "";
    auto db = OpenDatabaseConnection(base::Context::Background(), dir_ + "/data.sqlite", logger_);
    if (!db) return;
    db_ = std::make_unique<Db>(std::move(*db));
    if (!db_->Migrate()) return;

    std::mt19937 random(42);
    query_ = UnitVector(random);
    std::normal_distribution<float> noise(0, 0.02f);
    faces_.reserve(count);
    for (int i = 0; i < count; ++i) {
      FaceEmbedding face{.id = i + 1, .media_id = i + 1, .model = kModel, .representation = "orig"};
      if (i < kNeighbours) {
        face.embedding = query_;
        for (float& x : face.embedding) x += noise(random);
      } else {
        face.embedding = UnitVector(random);
      }
      faces_.push_back(std::move(face));
    }
    ready_ = FaceStore(*db_, logger_)
                 .InsertFaceEmbeddingsBulk(base::Context::Background(), faces_, false)
                 .has_value();
  }
  ~FaceLibrary() {
    if (db_) (void)db_->Close();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  bool ready() const { return ready_; }
  const Db& db() const { return *db_; }
  const std::vector<float>& query() const { return query_; }
  const std::vector<FaceEmbedding>& faces() const { return faces_; }

 private:
  base::Logger logger_;
  std::string dir_;
  std::unique_ptr<Db> db_;
  std::vector<float> query_;
  std::vector<FaceEmbedding> faces_;
  bool ready_ = false;
};

const FaceLibrary& Library(int count) {
  static std::map<int, std::unique_ptr<FaceLibrary>> libraries;
  auto& library = libraries[count];
  if (!library) library = std::make_unique<FaceLibrary>(count);
  return *library;
}

// The peer: every distance computed over the vectors in memory, the ones within the
// limit sorted nearest first.
size_t ScanInMemory(const FaceLibrary& library) {
  const std::vector<float>& query = library.query();
  std::vector<std::pair<float, int64_t>> near;
  for (const FaceEmbedding& face : library.faces()) {
    float sum = 0;
    for (int d = 0; d < kDimensions; ++d) {
      const float diff = face.embedding[d] - query[d];
      sum += diff * diff;
    }
    const float distance = std::sqrt(sum);
    if (distance <= kMaxDistance) near.emplace_back(distance, face.id);
  }
  std::sort(near.begin(), near.end());
  benchmark::DoNotOptimize(near.data());
  return near.size();
}

void BM_ClosestFacesAgainstMemoryScan(benchmark::State& state) {
  const FaceLibrary& library = Library(static_cast<int>(state.range(0)));
  if (!library.ready()) return state.SkipWithError("the face library could not be built");
  bench::PeerRatio ratio;
  size_t found = 0;
  size_t scanned = 0;
  for (auto _ : state) {
    base::Result<std::vector<FaceEmbeddingWithDistance>> faces;
    ratio.Round(
        [&] {
          faces = FindClosestFaces(library.db(), base::Context::Background(), 0, library.query(),
                                   kMaxDistance, kModel);
        },
        [&] { scanned = ScanInMemory(library); });
    if (!faces) return state.SkipWithError(faces.error().Message().c_str());
    found = faces->size();
  }
  if (found != scanned) return state.SkipWithError("the two sides found different faces");
  state.counters["found"] = static_cast<double>(found);
  ratio.Report(state);
}
BENCHMARK(BM_ClosestFacesAgainstMemoryScan)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::db
