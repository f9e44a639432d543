// The media statements at library scale: a first import of 100,000 media in one
// transaction, duplicate lookups by content hash (no index: each steps through the whole
// table), and the repair work that the media data steps repeat at every start, on a
// library with nothing to repair.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/text_handler.h"
#include "core/db/queries/db.h"
#include "core/db/queries/open.h"
#include "core/db/repo/migration_repo.h"
#include "core/db/schema/media_data_steps.h"
#include "core/utils/number/sort_order.h"
#include "sync/metadata.pb.h"

namespace brendolax::db {
namespace {

constexpr int kMedia = 100'000;

base::Logger Quiet() {
  return base::Logger(std::make_shared<base::TextHandler>(
      [](std::string_view) {}, std::make_shared<base::LevelVar>(base::kLevelError + 1)));
}

Bytes Sha1Of(int i) {
  Bytes sha1(20, 0x5c);
  for (int b = 0; b < 4; ++b) sha1[b] = static_cast<uint8_t>(i >> (8 * b));
  return sha1;
}

int64_t Xxh3Of(int i) { return static_cast<int64_t>(0x9e3779b97f4a7c15u * (i + 1)); }

base::Time CaptureTimeOf(int i) {
  return base::Time::FromUnix(1'600'000'000 + int64_t{i} * 60, 0, 3600);
}

Bytes RecordOf(int i) {
  ::protobuf::MediaMetaData record;
  record.set_filename("IMG_" + std::to_string(i) + ".jpg");
  record.set_sizeinbytes(3'000'000 + i);
  record.set_xxh3hash(static_cast<uint64_t>(Xxh3Of(i)));
  const std::string bytes = record.SerializeAsString();
  return Bytes(bytes.begin(), bytes.end());
}

// Medium i as an import stores it: hashes, size, record, capture time, and its sort key.
base::Result<> InsertMedium(const Db& db, int i) {
  const base::Context ctx = base::Context::Background();
  const base::Time ts = CaptureTimeOf(i);
  const Medium m =
      BX_TRY(db.InsertMediaUpload(ctx, {.local_reference = "content://media/" + std::to_string(i),
                                        .local_size = 3'000'000 + i,
                                        .file_name = "IMG_" + std::to_string(i) + ".jpg",
                                        .local_bucket = "Camera",
                                        .state = 1,
                                        .sha1 = Sha1Of(i),
                                        .xxh3 = Xxh3Of(i),
                                        .ts = ts,
                                        .meta_data = RecordOf(i)}));
  return db.SetSortOrder(ctx, {.sort_order = utils::CalculateOrder(ts, m.id), .id = m.id});
}

base::Result<> InsertMedia(const Db& db) {
  return Tx(db, [](const Db& tx) -> base::Result<> {
    for (int i = 0; i < kMedia; ++i) BX_TRY(InsertMedium(tx, i));
    return base::Ok();
  });
}

class Library {
 public:
  Library() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bx-media-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~Library() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The library opened and migrated; empty the first time.
  base::Result<Db> Open() const {
    Db db =
        BX_TRY(OpenDatabaseConnection(base::Context::Background(), dir_ + "/data.sqlite", Quiet()));
    BX_TRY(db.Migrate());
    return db;
  }

 private:
  std::string dir_;
};

// Rows kBatch at a time with their ids, by a hand-written statement: quicker than one
// insert per medium, and independent of the statements measured.
base::Result<> BulkInsertMedia(const Db& db) {
  constexpr int kBatch = 500;
  std::string sql =
      "INSERT INTO media (id, local_reference, local_size, file_name, local_bucket, type, state,"
      " sha1, xxh3, ts, meta_data, sort_order) VALUES ";
  for (int i = 0; i < kBatch; ++i) {
    if (i > 0) sql += ',';
    sql += "(?,?,?,?,?,0,?,?,?,?,?,?)";
  }
  return Tx(db, [&](const Db& tx) -> base::Result<> {
    std::vector<Arg> args;
    for (int i = 0; i < kMedia; ++i) {
      const int64_t id = i + 1;
      const base::Time ts = CaptureTimeOf(i);
      for (Arg arg :
           {Arg(id), Arg("content://media/" + std::to_string(i)), Arg(3'000'000 + i),
            Arg("IMG_" + std::to_string(i) + ".jpg"), Arg("Camera"), Arg(1), Arg(Sha1Of(i)),
            Arg(Xxh3Of(i)), Arg(ts), Arg(RecordOf(i)), Arg(utils::CalculateOrder(ts, id))}) {
        args.push_back(std::move(arg));
      }
      if (args.size() == 11 * kBatch) {
        BX_TRY(tx.ExecContext(base::Context::Background(), sql, Args(args)));
        args.clear();
      }
    }
    return base::Ok();
  });
}

// A library of kMedia media with nothing to repair, made once for the run.
const Db* FullLibrary(benchmark::State& state) {
  static const Library library;
  static const base::Result<Db> db = [&]() -> base::Result<Db> {
    Db db = BX_TRY(library.Open());
    BX_TRY(BulkInsertMedia(db));
    return db;
  }();
  if (!db) {
    state.SkipWithError(db.error().Message().c_str());
    return nullptr;
  }
  return &*db;
}

void Check(const base::Result<>& result, benchmark::State& state) {
  if (!result) state.SkipWithError(result.error().Message().c_str());
}

void BM_InsertMediaInOneTransaction(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      const Library library;
      auto db = library.Open();
      if (!db) {
        state.SkipWithError(db.error().Message().c_str());
        break;
      }
      state.ResumeTiming();
      Check(InsertMedia(*db), state);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMedia);
}
BENCHMARK(BM_InsertMediaInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(1);

// A lookup of the one medium in the middle of the library that carries a hash.
template <class Find>
void BM_FindDuplicate(benchmark::State& state, Find find) {
  const Db* db = FullLibrary(state);
  if (!db) return;
  for (auto _ : state) {
    auto found = find(*db, base::Context::Background());
    if (!found || found->size() != 1) state.SkipWithError("expected one duplicate");
  }
}
BENCHMARK_CAPTURE(BM_FindDuplicate, BySha1, [](const Db& db, const base::Context& ctx) {
  return db.FindMediaBySha1(ctx, Sha1Of(kMedia / 2));
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindDuplicate, ByXxh3, [](const Db& db, const base::Context& ctx) {
  return db.FindMediaByXXH3(ctx, Xxh3Of(kMedia / 2));
})->Unit(benchmark::kMillisecond);

// The repository work of one data step (by its number), or of all four (0), as each start
// repeats it.
void BM_DataStepsAtStart(benchmark::State& state) {
  const Db* db = FullLibrary(state);
  if (!db) return;
  MigrationRepo repo = NewRepo(*db, Quiet());
  const int64_t step = state.range(0);
  for (auto _ : state) {
    if (step == 0 || step == 17) Check(MigrateMissingSortOrder(*db), state);
    if (step == 0 || step == 18) Check(ExtractXxh3FromMetadata(*db, Quiet()), state);
    if (step == 0 || step == 20) Check(BackfillSortOrder(*db), state);
    if (step == 0 || step == 28) Check(repo.BackfillMediaSizes(base::Context::Background()), state);
  }
}
BENCHMARK(BM_DataStepsAtStart)
    ->Arg(17)
    ->Arg(18)
    ->Arg(20)
    ->Arg(28)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::db
