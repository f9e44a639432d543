// A pass of one indexer over the media it has not handled, on a worker pool.
#include <atomic>
#include <string>

#include "core/base/format.h"
#include "core/search/index_service.h"
#include "core/worker/worker_pool.h"

namespace brendolax::search {

namespace {

// The labels as one text for the debug log: [March, 2023, Sunday].
std::string LabelsText(const std::vector<SearchLabel>& labels) {
  std::string out = "[";
  for (const SearchLabel& l : labels) {
    if (out.size() > 1) out += ", ";
    out += l.value;
  }
  return out + "]";
}

// Half the workers for an indexer that runs a model, never none.
int WorkersFor(const Indexer& indexer, int worker_count) {
  const int workers = indexer.UsesAI() ? worker_count / 2 : worker_count;
  return workers < 1 ? 1 : workers;
}

}  // namespace

base::Result<> IndexService::IndexMediaItemsWith(const base::Context& ctx, Indexer& indexer,
                                                 IndexObserver* observer) {
  auto media = repo_.GetNotIndexedMediaItems(ctx, indexer.ID());
  if (!media) return base::Errorf("failed to get not indexed media items: %w", media.error());
  const std::string name = indexer.Name();
  const int64_t total = static_cast<int64_t>(media->size());
  if (total > 0) logger_.Debug("found not indexed media items", "count", total, "indexer", name);
  std::string caption;
  if (observer) {
    caption = translations_.GetTranslation("indexing_" + name);
    observer->SetPending(caption, total);
  }

  const int workers = WorkersFor(indexer, worker_count_);
  worker::WorkerPool pool(ctx, workers, 0, 0);
  pool.Start();
  if (total > 0) {
    logger_.Debug("starting indexing with worker pool", "indexer", name, "items", total, "workers",
                  workers);
  }
  std::atomic<int32_t> stored{0};
  const auto index_one = [&](const base::Context& task_ctx, const db::Medium& medium) {
    auto labels = RunIndexer(task_ctx, indexer, medium);
    if (!labels) {
      if (labels.error().Is(base::ErrCanceled()) || labels.error().Is(ErrIndexLater())) return;
      logger_.Error("error indexing media item", "indexer", name, "id", medium.id, "name",
                    medium.file_name, "err", labels.error());
      return;
    }
    logger_.Debug("indexing", "id", medium.id, "name", medium.file_name, "labels",
                  LabelsText(*labels));
    // A failed store leaves the medium unhandled: the next pass offers it again.
    if (!StoreLabels(task_ctx, indexer, medium.id, *labels, true)) return;
    if (observer) observer->SetPending(caption, total - (stored.fetch_add(1) + 1));
  };
  for (db::Medium& medium : *media) {
    // Refused only once the context has ended: the rest of the pass is dropped.
    auto queued = pool.Submit(
        [&index_one, medium = std::move(medium)](const base::Context& c) { index_one(c, medium); });
    if (!queued) break;
  }
  pool.Wait();
  return base::Ok();
}

}  // namespace brendolax::search
