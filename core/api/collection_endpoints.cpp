/*
 * Maps the collection operations of the service client to its endpoints. Each method passes its
 * context, an endpoint, a query and, where there is one, a request body to Call, whose template
 * argument names the reply type; without one, only success or an error comes back.
 */
#include "core/api/api_client_calls.h"

namespace brendolax::api {

base::Result<Collection> ApiClient::CreateCollection(const base::Context& ctx,
                                                     const CreateCollectionRequest& request) const {
  return Call<Collection>(ctx, endpoint::kCreateCollection, {}, request);
}

base::Result<UpdateResponse> ApiClient::UpdateCollection(
    const base::Context& ctx, const UpdateCollectionRequest& request) const {
  return Call<UpdateResponse>(ctx, endpoint::kUpdateCollection, {}, request);
}

base::Result<> ApiClient::DeleteCollection(const base::Context& ctx, ID collection_id) const {
  // The id travels in the query, including its leading question mark, and no body is passed.
  return Call(ctx, endpoint::kDeleteCollection, "?id=" + collection_id.String());
}

base::Result<> ApiClient::AddToCollection(
    const base::Context& ctx, const std::vector<CollectionAddMediaRequestItem>& items) const {
  // The list goes into one call as it is; splitting a long one is up to the caller.
  return Call(ctx, endpoint::kAddToCollection, {}, items);
}

base::Result<> ApiClient::AddMediaToCollection(const base::Context& ctx,
                                               const CollectionAddMediaRequest& request) const {
  // The request type is an alias for the item vector, so it passes through unconverted.
  return AddToCollection(ctx, request);
}

base::Result<> ApiClient::RemoveMediaFromCollection(
    const base::Context& ctx, const std::vector<CollectionRemoveMediaRequestItem>& items) const {
  return Call(ctx, endpoint::kRemoveMediaFromCollection, {}, items);
}

base::Result<PageResult<Collection>> ApiClient::SyncCollection(const base::Context& ctx,
                                                               const PageRequest& page) const {
  return Call<PageResult<Collection>>(ctx, endpoint::kSyncCollection, page.ToQuery());
}

base::Result<PageResult<CollectionMedia>> ApiClient::SyncCollectionMedia(
    const base::Context& ctx, const PageRequest& page) const {
  return Call<PageResult<CollectionMedia>>(ctx, endpoint::kSyncCollectionMedia, page.ToQuery());
}

}  // namespace brendolax::api
