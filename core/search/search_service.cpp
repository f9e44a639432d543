/*
 * Stands between the facade and the index. Typed text is trimmed and handed to the index service,
 * and a failure there becomes an empty result with an ERROR line. The indexing calls are passed
 * straight on and give their failure back to the caller, as does the reset, which goes to the
 * repository instead.
 */
#include "core/search/search_service.h"

#include <utility>

#include "core/photo/trim.h"

namespace brendolax::search {

SearchService::SearchService(db::Repo& repo, base::Logger logger, IndexService& index_service)
    : repo_(repo), logger_(std::move(logger)), index_service_(index_service) {}

std::vector<db::Medium> SearchService::Search(const base::Context& ctx, std::string_view text) {
  const std::string_view query = photo::TrimSpace(text);
  // Text of nothing but spaces ends here, before the index is asked.
  if (query.empty()) return {};
  auto media = index_service_.SearchMedia(ctx, query);
  if (!media) {
    // The caller shows no media either way; the log says why.
    logger_.Error("failed to search media", "err", media.error());
    return {};
  }
  return std::move(*media);
}

std::vector<AutoComplete> SearchService::Autocomplete(const base::Context& ctx,
                                                      std::string_view text) {
  const std::string_view query = photo::TrimSpace(text);
  // The index service answers an empty query with the first labels and top persons, so blank input
  // has to be stopped here.
  if (query.empty()) return {};
  auto suggestions = index_service_.GetAutoCompletes(ctx, query);
  if (!suggestions) {
    // The error's message is itself the log message here, not an "err" field as in Search.
    logger_.Error(suggestions.error().Message());
    return {};
  }
  return std::move(*suggestions);
}

base::Result<> SearchService::StartIndexing(const base::Context& ctx, IndexObserver* observer) {
  return index_service_.IndexMediaItems(ctx, observer);
}

base::Result<> SearchService::IndexLabelType(const base::Context& ctx, int64_t label_type,
                                             IndexObserver* observer) {
  return index_service_.IndexMediaItemsForType(ctx, label_type, observer);
}

base::Result<> SearchService::IndexMediaItem(const base::Context& ctx, const db::Medium& medium) {
  return index_service_.IndexMediaItem(ctx, medium);
}

base::Result<> SearchService::QuickIndexItems(const base::Context& ctx, IndexObserver* observer) {
  return index_service_.QuickIndexItems(ctx, observer);
}

base::Result<> SearchService::ResetIndex(const base::Context& ctx) { return repo_.ResetIndex(ctx); }

}  // namespace brendolax::search
