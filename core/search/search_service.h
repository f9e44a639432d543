// The search index as the facade sees it: free-text search for media, suggestions while
// the user types, the index reset, and the entries to the indexing passes.
#pragma once

#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/search/index_service.h"

namespace brendolax::search {

class SearchService {
 public:
  // The repository and the index service outlive the search service.
  SearchService(db::Repo& repo, base::Logger logger, IndexService& index_service);

  // The media of the text (trimmed); none for an empty text. A failure gives none, and
  // is logged at ERROR.
  std::vector<db::Medium> Search(const base::Context& ctx, std::string_view text);
  // The suggestions for the text (trimmed); none for an empty text. A failure gives
  // none, and is logged at ERROR.
  std::vector<AutoComplete> Autocomplete(const base::Context& ctx, std::string_view text);

  base::Result<> StartIndexing(const base::Context& ctx, IndexObserver* observer);
  base::Result<> IndexLabelType(const base::Context& ctx, int64_t label_type,
                                IndexObserver* observer);
  base::Result<> IndexMediaItem(const base::Context& ctx, const db::Medium& medium);
  base::Result<> QuickIndexItems(const base::Context& ctx, IndexObserver* observer);
  // Every label, every relation and the label sync's cursor: the next passes index
  // everything again and the next sync fetches every label anew.
  base::Result<> ResetIndex(const base::Context& ctx);

 private:
  db::Repo& repo_;
  base::Logger logger_;
  IndexService& index_service_;
};

}  // namespace brendolax::search
