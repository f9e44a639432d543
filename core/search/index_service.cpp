/*
 * Drives the registered indexers in two directions: a pass takes one indexer over many media, and
 * single-medium indexing takes many indexers over one medium. Both run an indexer through
 * RunIndexer and hand its labels to StoreLabels, which writes them or a placeholder. What the
 * repository holds for a medium decides whether later passes offer it again, so an error must
 * never reach StoreLabels as an empty list. Indexers must be registered before other operations
 * start, since the list is read without a lock.
 */
#include "core/search/index_service.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/base/format.h"
#include "core/utils/run/timing.h"

namespace brendolax::search {

namespace {

// Used only when the platform returns an error. A reported count is passed on as it is, and
// WorkersFor raises anything below 1 when a pass starts.
constexpr int kDefaultWorkerCount = 2;
// A placeholder sorts after every real suggestion.
constexpr int64_t kPlaceholderOrder = 99999;
// Compared with Indexer::Name(), not with the ID, and must stay equal to the "time" in
// InQuickPass.
constexpr std::string_view kTimeIndexerName = "time";

// Selects by exact name, so an indexer renamed elsewhere drops out of the quick pass without an
// error.
bool InQuickPass(const Indexer& indexer) {
  const std::string name = indexer.Name();
  return name == "time" || name == "geo" || name == "camera";
}

}  // namespace

// The static is built on the first call, which C++ makes thread-safe, so several workers may ask
// for it at once.
const base::Error& ErrIndexLater() {
  static const base::Error error("left for a later pass");
  return error;
}

// Takes the list as given. The duplicate check by ID is made only in AddIndexer, so callers pass
// distinct IDs here.
IndexService::IndexService(db::Repo& repo, base::Logger logger,
                           const i18n::Translations& translations,
                           std::vector<std::shared_ptr<Indexer>> indexers, int worker_count)
    : repo_(repo),
      logger_(std::move(logger)),
      translations_(translations),
      indexers_(std::move(indexers)),
      worker_count_(worker_count) {}

void IndexService::AddIndexer(std::shared_ptr<Indexer> indexer) {
  const int64_t id = indexer->ID();
  if (std::ranges::any_of(indexers_, [&](const auto& known) { return known->ID() == id; })) {
    logger_.Warn("Indexer already exists", "name", indexer->Name(), "id", id);
    return;
  }
  // Logged before the push, because the move leaves `indexer` null.
  logger_.Info("Added new indexer", "name", indexer->Name(), "id", id);
  indexers_.push_back(std::move(indexer));
}

// Shared loop of the full and the quick pass; the template can live here because both callers do.
template <class Use>
base::Result<> IndexService::PassesOf(const base::Context& ctx, IndexObserver* observer, Use use) {
  base::Result<> result;
  for (const std::shared_ptr<Indexer>& indexer : indexers_) {
    if (!use(*indexer)) continue;
    logger_.Info("using indexer " + indexer->Name());
    result = IndexMediaItemsWith(ctx, *indexer, observer);
    // Leaves the loop instead of returning, so that the closing report below still goes out.
    if (!result) break;
  }
  if (observer) observer->SetPending("", 0);
  return result;
}

base::Result<> IndexService::IndexMediaItems(const base::Context& ctx, IndexObserver* observer) {
  return PassesOf(ctx, observer, [](const Indexer&) { return true; });
}

base::Result<> IndexService::QuickIndexItems(const base::Context& ctx, IndexObserver* observer) {
  return PassesOf(ctx, observer, InQuickPass);
}

// Goes straight to IndexMediaItemsWith, not through PassesOf, so the observer gets no closing
// report with an empty caption.
base::Result<> IndexService::IndexMediaItemsForType(const base::Context& ctx, int64_t label_type,
                                                    IndexObserver* observer) {
  for (const std::shared_ptr<Indexer>& indexer : indexers_) {
    if (indexer->ID() == label_type) return IndexMediaItemsWith(ctx, *indexer, observer);
  }
  return base::Errorf("indexer %d not found", label_type);
}

base::Result<std::vector<SearchLabel>> IndexService::RunIndexer(const base::Context& ctx,
                                                                Indexer& indexer,
                                                                const db::Medium& medium) {
  // A medium left for later is no failure to log: its reason has been told once, and the
  // timing line would repeat it for every medium.
  std::optional<base::Error> later;
  auto labels = utils::MeasureDurationV(
      logger_, base::Sprintf("index %s with %s", medium.file_name, indexer.Name()),
      [&]() -> base::Result<std::vector<SearchLabel>> {
        auto result = indexer.IndexMediaItem(ctx, medium, translations_);
        if (result || !result.error().Is(ErrIndexLater())) return result;
        // Keeps the error outside the lambda and gives the timer an empty success in its place.
        later = result.error();
        return std::vector<SearchLabel>{};
      });
  // Must come before `labels` is returned: the empty list would pass for a medium without labels,
  // and the placeholder would mark it as handled.
  if (later) return *later;
  return labels;
}

base::Result<> IndexService::StoreLabels(const base::Context& ctx, const Indexer& indexer,
                                         int64_t media_id, const std::vector<SearchLabel>& labels,
                                         bool placeholder) {
  std::vector<db::MediumLabel> rows;
  // At least one slot, for the placeholder.
  rows.reserve(std::max<size_t>(labels.size(), 1));
  for (const SearchLabel& l : labels) {
    rows.push_back({.language = l.language_id,
                    .label_type = l.type,
                    .text = l.value,
                    .autocomplete_order = l.auto_complete_order,
                    .visible = l.visible});
  }
  // One placeholder row per type and language, linked to every medium the indexer
  // handled without a label: the link is what marks the medium as handled.
  if (rows.empty() && placeholder) {
    // For indexer 7 and language 1 the row is language 1, type 7, empty text, order 99999, not
    // visible.
    rows.push_back({.language = translations_.LanguageID(),
                    .label_type = indexer.ID(),
                    .text = "",
                    .autocomplete_order = kPlaceholderOrder,
                    .visible = false});
  }
  // Reached only without `placeholder`: nothing is written, so the medium stays open to a later
  // pass.
  if (rows.empty()) return base::Ok();
  return repo_.InsertSearchLabelsForMedium(ctx, media_id, rows);
}

base::Result<> IndexService::IndexMediaItem(const base::Context& ctx, const db::Medium& medium) {
  // Both flags are read once, so every indexer of this call sees the same settings.
  const bool no_ai = repo_.IsFeatureEnabled(ctx, "no_ai");
  const bool faces = repo_.IsFeatureEnabled(ctx, "face_recognition");
  for (const std::shared_ptr<Indexer>& indexer : indexers_) {
    // A skipped indexer stores nothing, not even a placeholder, so this call does not mark the
    // medium as handled for it.
    if (indexer->UsesAI() && no_ai) continue;
    if (indexer->ID() == kLabelTypeFaces && !faces) continue;
    auto labels = RunIndexer(ctx, *indexer, medium);
    if (!labels) {
      if (!labels.error().Is(ErrIndexLater())) {
        logger_.Warn("indexer failed for media item", "indexer", indexer->Name(), "media_id",
                     medium.id, "file", medium.file_name, "err", labels.error());
      }
      continue;
    }
    // A failed store returns from here: the remaining indexers do not run, while labels stored by
    // earlier ones stay.
    BX_TRY(StoreLabels(ctx, *indexer, medium.id, *labels, true));
  }
  return base::Ok();
}

// Without an indexer of that name the loop finds nothing and the call succeeds.
base::Result<> IndexService::TimeIndexMediaItem(const base::Context& ctx,
                                                const db::Medium& medium) {
  for (const std::shared_ptr<Indexer>& indexer : indexers_) {
    if (indexer->Name() != kTimeIndexerName) continue;
    const std::vector<SearchLabel> labels = BX_TRY(RunIndexer(ctx, *indexer, medium));
    BX_TRY(StoreLabels(ctx, *indexer, medium.id, labels, false));
  }
  return base::Ok();
}

// The same query IndexMediaItemsWith starts from, so it shows what a pass of that type would take
// up.
base::Result<std::vector<db::Medium>> IndexService::GetNotIndexedMediaItems(
    const base::Context& ctx, int64_t label_type) {
  return repo_.GetNotIndexedMediaItems(ctx, label_type);
}

std::unique_ptr<IndexService> NewIndexService(db::Repo& repo, base::Logger logger,
                                              const i18n::Translations& translations,
                                              std::vector<std::shared_ptr<Indexer>> indexers,
                                              WorkerCountSource& platform) {
  int workers = kDefaultWorkerCount;
  if (auto count = platform.GetWorkerCount()) {
    workers = *count;
  } else {
    // Has to be logged before `logger` is moved into the service below.
    logger.Warn("failed to get worker count, using default", "err", count.error());
  }
  return std::make_unique<IndexService>(repo, std::move(logger), translations, std::move(indexers),
                                        workers);
}

}  // namespace brendolax::search
