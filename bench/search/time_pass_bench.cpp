// The time pass over 10,000 media: the labels of one medium in one transaction, against
// one autocommitted statement per label and relation, both on a pool of four workers.
#include <benchmark/benchmark.h>

#include "bench/db/repo_bench_library.h"
#include "core/base/text_handler.h"
#include "core/i18n/translations.h"
#include "core/search/date_indexer.h"
#include "core/search/index_service.h"
#include "core/worker/worker_pool.h"

namespace brendolax::search {
namespace {

constexpr int kMedia = 10'000;
constexpr int kWorkers = 4;

// The threshold lies one above kLevelError and the sink drops its text, so logging adds no output
// to the timed pass.
const base::Logger& Quiet() {
  static const base::Logger quiet(std::make_shared<base::TextHandler>(
      [](std::string_view) {}, std::make_shared<base::LevelVar>(base::kLevelError + 1)));
  return quiet;
}

// A library of kMedia photos taken a day apart, with no labels yet.
class TimeLibrary {
 public:
  TimeLibrary() {
    const db::Bytes metadata = db::EncodeMetaData(api::MediaMetaData{}).value();
    (void)db::Tx(lib_.db(), [&](const db::Db& tx) -> base::Result<> {
      for (int i = 0; i < kMedia; ++i) {
        // The sum needs 64 bits: the last photo, i = 9,999, lands on 1,600,000,000 + 863,913,600 =
        // 2,463,913,600, more than a 32-bit int holds.
        const base::Time ts = base::Time::FromUnix(1'600'000'000 + int64_t{i} * 86'400);
        BX_TRY(tx.ExecContext(base::Context(),
                              "INSERT INTO media(ts, meta_data, type, state, file_name)"
                              " VALUES (?, ?, 0, -5, 'p.jpg')",
                              ts, metadata));
      }
      return base::Ok();
    });
  }
  // Relations go before the labels they point to, and the media rows stay, so each iteration
  // starts from the same unlabelled library.
  void ClearLabels() {
    (void)lib_.db().ExecContext(base::Context(),
                                "DELETE FROM search_label_media; DELETE FROM search_label");
  }
  db::Repo& repo() { return *lib_.repo(); }

 private:
  db::RepoBenchLibrary lib_;
};

// kIsRate divides by the measured time of the whole run, so `labels` must be the sum over all
// iterations.
void Report(benchmark::State& state, int64_t labels) {
  state.counters["labels/s"] =
      benchmark::Counter(static_cast<double>(labels), benchmark::Counter::kIsRate);
}

void BM_TimePassOneTransactionPerMedium(benchmark::State& state) {
  TimeLibrary lib;
  i18n::Translations translations;
  DateIndexer time;
  IndexService service(lib.repo(), Quiet(), translations, {}, kWorkers);
  int64_t labels = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lib.ClearLabels();
    state.ResumeTiming();
    if (!service.IndexMediaItemsWith(base::Context(), time, nullptr)) state.SkipWithError("pass");
    // Six labels per medium is a fixed figure, not a count read back: 60,000 an iteration. It must
    // follow any change in what DateIndexer yields.
    labels += int64_t{kMedia} * 6;
  }
  Report(state, labels);
}

// The same pass with each label and each relation stored on its own.
void BM_TimePassAutocommitPerLabel(benchmark::State& state) {
  TimeLibrary lib;
  i18n::Translations translations;
  DateIndexer time;
  db::Repo& repo = lib.repo();
  int64_t labels = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lib.ClearLabels();
    state.ResumeTiming();
    const base::Context ctx;
    const std::vector<db::Medium> media = repo.GetNotIndexedMediaItems(ctx, 0).value();
    worker::WorkerPool pool(ctx, kWorkers, 0, 0);
    pool.Start();
    // Each task holds its own copy of the medium but only references to the indexer, the
    // translations and the repo, which the workers share.
    for (const db::Medium& medium : media) {
      (void)pool.Submit([&, medium](const base::Context& c) {
        const std::vector<SearchLabel> found = time.IndexMediaItem(c, medium, translations).value();
        for (const SearchLabel& l : found) {
          // The relation needs the id of the stored label, so this call comes first, and if it
          // fails the relation is skipped.
          auto row = repo.InsertSearchLabel(c, l.language_id, l.type, l.value,
                                            l.auto_complete_order, l.visible);
          if (row) (void)repo.InsertSearchLabelMedia(c, row->id, medium.id);
        }
      });
    }
    // Waiting inside the timed section makes the iteration include the tasks still running.
    pool.Wait();
    labels += int64_t{kMedia} * 6;
  }
  Report(state, labels);
}

// Real time is what counts here, because the work runs on pool threads that the main thread's
// processor time leaves out.
BENCHMARK(BM_TimePassOneTransactionPerMedium)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_TimePassAutocommitPerLabel)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
}  // namespace brendolax::search
