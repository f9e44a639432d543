/*
 * Turns the share operations into service calls. Ids and the access key travel in the query,
 * request records travel as the body, and Call hands back either a decoded reply or plain success.
 * Sealed fields pass through unopened in both directions; opening them is left to the holder of
 * the keys.
 */
#include "core/api/api_client_calls.h"
#include "core/api/url.h"
#include "core/crypto/base64.h"

namespace brendolax::api {

base::Result<CreateShareResponse> ApiClient::CreateAdHocShare(
    const base::Context& ctx, const CreateAdHocShareRequest& request) const {
  return Call<CreateShareResponse>(ctx, endpoint::kCreateAdHocShare, {}, request);
}

base::Result<CreateShareResponse> ApiClient::CreateCollectionShare(
    const base::Context& ctx, const CreateShareRequest& request) const {
  return Call<CreateShareResponse>(ctx, endpoint::kCreateCollectionShare, {}, request);
}

// Needs just the share's id, not the access key that GetShare also sends.
base::Result<KdfSettings> ApiClient::ShareKdfParams(const base::Context& ctx, ID share_id) const {
  // The service expects this GET to carry a JSON body, the text "null".
  return Call<KdfSettings>(ctx, endpoint::kShareKdfParams, "?shareId=" + share_id.String(),
                           kNullBody);
}

base::Result<ShareOpen> ApiClient::GetShare(const base::Context& ctx, ID share_id,
                                            crypto::ByteView access_key) const {
  // Base64 text can hold '+', '/' and '=', which have meanings of their own in a query: an
  // unescaped '+' is commonly read as a space, which would change the key. The id needs no such
  // care.
  return Call<ShareOpen>(ctx, endpoint::kGetShare,
                         "?shareId=" + share_id.String() +
                             "&accessKey=" + QueryEscape(crypto::Base64Encode(access_key)));
}

base::Result<> ApiClient::UpdateShare(const base::Context& ctx,
                                      const UpdateShareRequest& request) const {
  return Call(ctx, endpoint::kUpdateShare, {}, request);
}

base::Result<> ApiClient::DeleteShare(const base::Context& ctx, ID share_id) const {
  return Call(ctx, endpoint::kDeleteShare, "?shareId=" + share_id.String());
}

// Takes the collection's id where DeleteShare takes the share's. Both have the type ID, so the
// compiler won't catch a mix-up.
base::Result<> ApiClient::LeaveShare(const base::Context& ctx, ID collection_id) const {
  return Call(ctx, endpoint::kLeaveShare, "?collectionId=" + collection_id.String());
}

// Not paged, unlike the two sync calls below: the whole list comes in one reply.
base::Result<ShareList> ApiClient::GetCreatedShares(const base::Context& ctx) const {
  return Call<ShareList>(ctx, endpoint::kGetCreatedShares);
}

base::Result<> ApiClient::ReceiveShare(const base::Context& ctx,
                                       const ReceiveShareRequest& request) const {
  return Call(ctx, endpoint::kReceiveShare, {}, request);
}

base::Result<PageResult<ReceivedShare>> ApiClient::SyncReceivedShares(
    const base::Context& ctx, const PageRequest& page) const {
  return Call<PageResult<ReceivedShare>>(ctx, endpoint::kSyncReceivedShares, page.ToQuery());
}

base::Result<PageResult<ReceivedShareMediaItem>> ApiClient::SyncReceivedShareMedia(
    const base::Context& ctx, const PageRequest& page) const {
  return Call<PageResult<ReceivedShareMediaItem>>(ctx, endpoint::kSyncReceivedShareMedia,
                                                  page.ToQuery());
}

}  // namespace brendolax::api
