/*
 * Maps the search-label operations onto service endpoints, passing query text or entries to Call
 * and returning its result unchanged. Creation and sync decode a reply, while update, removal and
 * purge tell only success or failure. Labels pass through as sealed bytes and are not opened here.
 */
#include "core/api/api_client_calls.h"
#include "core/api/url.h"

namespace brendolax::api {

base::Result<CreateSearchLabelResponse> ApiClient::CreateSearchLabels(
    const base::Context& ctx, const std::vector<CreateSearchLabelRequestEntry>& entries) const {
  return Call<CreateSearchLabelResponse>(ctx, endpoint::kCreateSearchLabels, {}, entries);
}

base::Result<> ApiClient::UpdateSearchLabels(
    const base::Context& ctx, const std::vector<UpdateSearchLabelRequestEntry>& entries) const {
  return Call(ctx, endpoint::kUpdateSearchLabels, {}, entries);
}

base::Result<> ApiClient::RemoveSearchLabels(const base::Context& ctx,
                                             const std::vector<ID>& ids) const {
  // Decimal digits and commas only: nothing in the value needs escaping.
  std::string query = "?id=";
  for (size_t i = 0; i < ids.size(); ++i) {
    // Ids 7 and 12 give "?id=7,12"; an empty list is still sent, as "?id=".
    if (i > 0) query += ',';
    query += ids[i].String();
  }
  return Call(ctx, endpoint::kRemoveSearchLabels, query);
}

base::Result<> ApiClient::PurgeDeletedSearchLabels(const base::Context& ctx) const {
  return Call(ctx, endpoint::kPurgeDeletedSearchLabels);
}

base::Result<PageResult<SearchLabel>> ApiClient::SyncSearchLabels(const base::Context& ctx,
                                                                  const PageRequest& page) const {
  // The cursor is free text and needs escaping; the count is a number and doesn't.
  return Call<PageResult<SearchLabel>>(
      ctx, endpoint::kSyncSearchLabels,
      "?cursor=" + QueryEscape(page.cursor) + "&count=" + std::to_string(page.count));
}

}  // namespace brendolax::api
