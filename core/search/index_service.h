// The index service: runs the indexers over the library, stores the labels they return
// (a placeholder when they return none, so that the medium counts as handled), reports
// progress, and answers the searches and suggestions over the stored labels.
//
// Passes, single-medium indexing (upload path) and time indexing (sync engine) may run
// at once on different threads; they share only the repository and the indexer list.
// The list changes only during set-up (AddIndexer), before any other operation runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/i18n/translations.h"
#include "core/search/indexer.h"

namespace brendolax::search {

// One suggestion while the user types.
struct AutoComplete {
  int64_t type = 0;  // the label type; kLabelTypePerson for a person
  std::string description;
  std::string query;  // "builtin:labelid:%d" or "builtin:person:%d"

  friend bool operator==(const AutoComplete&, const AutoComplete&) = default;
};

// What the service needs of the platform: how many workers a pass may use.
class WorkerCountSource {
 public:
  virtual ~WorkerCountSource() = default;
  virtual base::Result<int> GetWorkerCount() = 0;
};

class IndexService {
 public:
  // `indexers` in registration order; `worker_count` workers for passes of indexers
  // without a model. The repository and the translations outlive the service.
  IndexService(db::Repo& repo, base::Logger logger, const i18n::Translations& translations,
               std::vector<std::shared_ptr<Indexer>> indexers, int worker_count);

  // Appends the indexer unless one with its ID is registered (then logs a warning).
  void AddIndexer(std::shared_ptr<Indexer> indexer);
  const std::vector<std::shared_ptr<Indexer>>& indexers() const { return indexers_; }

  // A pass of every indexer in order; the first failing pass ends it. The observer may
  // be null; it hears the empty caption with 0 at the end, whatever the outcome.
  base::Result<> IndexMediaItems(const base::Context& ctx, IndexObserver* observer);
  // The same over the time, location and camera indexers only.
  base::Result<> QuickIndexItems(const base::Context& ctx, IndexObserver* observer);
  // A pass of the first indexer of that type; "indexer %d not found" when none is.
  base::Result<> IndexMediaItemsForType(const base::Context& ctx, int64_t label_type,
                                        IndexObserver* observer);
  // One indexer over every medium it has not handled, on a worker pool. A medium whose
  // indexing fails is logged (unless the indexer left it for later, ErrIndexLater) and
  // offered again by the next pass; only a failure to list the media fails the pass.
  // Cancelling the context ends the pass early.
  base::Result<> IndexMediaItemsWith(const base::Context& ctx, Indexer& indexer,
                                     IndexObserver* observer);

  // One medium through every indexer, at once: an indexer that fails is logged (unless it
  // left the medium for later) and the others still run; a failure to store is returned.
  base::Result<> IndexMediaItem(const base::Context& ctx, const db::Medium& medium);
  // The time indexer alone, without a placeholder; every failure is returned.
  base::Result<> TimeIndexMediaItem(const base::Context& ctx, const db::Medium& medium);

  base::Result<std::vector<db::Medium>> GetNotIndexedMediaItems(const base::Context& ctx,
                                                                int64_t label_type);

  // Media with an active label containing the text (a typed date read as its normal
  // form), newest first.
  base::Result<std::vector<db::Medium>> SearchMedia(const base::Context& ctx,
                                                    std::string_view text);
  // Labels containing the text, then up to five persons whose name begins with it; for
  // the empty text the first five labels of every indexer's type and the five persons
  // with the most media. Persons still named like new clusters are left out.
  base::Result<std::vector<AutoComplete>> GetAutoCompletes(const base::Context& ctx,
                                                           std::string_view text);

 private:
  // The labels of one medium in one transaction, or the placeholder when there are none
  // and `placeholder` is set. Constraint violations are skipped; other failures return.
  base::Result<> StoreLabels(const base::Context& ctx, const Indexer& indexer, int64_t media_id,
                             const std::vector<SearchLabel>& labels, bool placeholder);
  base::Result<std::vector<SearchLabel>> RunIndexer(const base::Context& ctx, Indexer& indexer,
                                                    const db::Medium& medium);
  // Passes of the indexers `use` accepts, then the final report.
  template <class Use>
  base::Result<> PassesOf(const base::Context& ctx, IndexObserver* observer, Use use);

  db::Repo& repo_;
  base::Logger logger_;
  const i18n::Translations& translations_;
  std::vector<std::shared_ptr<Indexer>> indexers_;
  int worker_count_;
};

// The service with the platform's worker count, or 2 when the platform cannot tell
// (logged as a warning).
std::unique_ptr<IndexService> NewIndexService(db::Repo& repo, base::Logger logger,
                                              const i18n::Translations& translations,
                                              std::vector<std::shared_ptr<Indexer>> indexers,
                                              WorkerCountSource& platform);

}  // namespace brendolax::search
