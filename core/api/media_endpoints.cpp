/*
 * Binds the media operations of the service client to their endpoints. Most methods hand an
 * endpoint, an optional query and an optional body to the shared Call or CallWithStatus helper,
 * whose template argument names the reply type. The HLS method instead builds its own HTTP
 * request, because its reply is returned as raw text.
 */
#include "core/api/api_client_calls.h"
#include "core/api/url.h"
#include "core/base/format.h"

namespace brendolax::api {

StatusResult<CreateMediaResponse> ApiClient::CreatePhotoMediaRequest(
    const base::Context& ctx, const CreateMediaRequest& request) const {
  return CallWithStatus<CreateMediaResponse>(ctx, endpoint::kCreatePhotoMedia, {}, request);
}

StatusResult<CreateVideoResponse> ApiClient::CreateVideoMediaRequest(
    const base::Context& ctx, const CreateVideoRequest& request) const {
  return CallWithStatus<CreateVideoResponse>(ctx, endpoint::kCreateVideoMedia, {}, request);
}

StatusResult<Media> ApiClient::ConfirmUpload(const base::Context& ctx, ID media_id,
                                             std::map<std::string, uint64_t> checksums) const {
  // The medium is named in the query and the checksums travel in the body. This call also passes a
  // timeout of its own.
  return CallWithStatus<Media>(ctx, endpoint::kConfirmUpload, "?id=" + media_id.String(),
                               ConfirmUploadRequest{std::move(checksums)}, kConfirmUploadTimeout);
}

base::Result<PageResult<MediaWithKey>> ApiClient::SyncMedia(const base::Context& ctx,
                                                            const PageRequest& page) const {
  return Call<PageResult<MediaWithKey>>(ctx, endpoint::kSyncMedia, page.ToQuery());
}

base::Result<PageResult<AnonymousUpload>> ApiClient::GetAnonymousUploads(
    const base::Context& ctx) const {
  // No page query is sent, although the reply has the paged form.
  return Call<PageResult<AnonymousUpload>>(ctx, endpoint::kGetAnonymousUploads);
}

base::Result<> ApiClient::AddDefaultKey(const base::Context& ctx,
                                        const MediaAddDefaultKeyRequest& request) const {
  return Call(ctx, endpoint::kAddDefaultKey, {}, request);
}

base::Result<> ApiClient::TrashMedias(const base::Context& ctx,
                                      const TrashMediasRequest& request) const {
  // Trashing and emptying the trash take the same request type, so the endpoint constant alone
  // decides which one happens.
  return Call(ctx, endpoint::kTrashMedias, {}, request);
}

base::Result<> ApiClient::EmptyTrash(const base::Context& ctx,
                                     const TrashMediasRequest& request) const {
  return Call(ctx, endpoint::kEmptyTrash, {}, request);
}

base::Result<PushMediaConflictResponse> ApiClient::PushMediaChanges(
    const base::Context& ctx, const std::vector<PushMediaRequestItem>& items) const {
  // The body is the list itself, without an enclosing record.
  return Call<PushMediaConflictResponse>(ctx, endpoint::kPushMediaChanges, {}, items);
}

base::Result<std::string> ApiClient::GetHLSRep(const base::Context& ctx, ID media_id,
                                               std::string_view rep) const {
  HttpRequest request;
  // rep is free text and must be escaped, or a character such as & would split the query. The
  // identifier is plain decimal digits and needs no escaping.
  request.method = std::string(endpoint::kGetHLSRep.method);
  request.url = GetBaseUrl() + std::string(endpoint::kGetHLSRep.path) + "?rep=" + QueryEscape(rep) +
                "&id=" + media_id.String();
  HttpResponse response = BX_TRY(GetHttpClient().Do(ctx, std::move(request)));
  // The status has to be checked here since the shared helpers are bypassed; otherwise an error
  // page would be returned as if it were the requested text.
  if (response.status != endpoint::kGetHLSRep.status) {
    return base::Errorf("received status %d != 200", response.status);
  }
  // A member of a local is not moved implicitly on return, so std::move spares a copy of the body.
  return std::move(response.body);
}

}  // namespace brendolax::api
