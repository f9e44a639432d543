/*
 * Takes a share link from the screen to a preview, an error text or the opened album. The two
 * request methods hand the link to the task group, and Load and Accept do the work there with the
 * task's context. Both turn the share's remote collection id into the local collection and leave
 * through OpenAlbum once that is found. Errors travel as translation keys and become text in
 * ShowError. The tasks capture the delegate itself, so it has to outlive them.
 */
#include "core/host/receive_share_delegate.h"

#include "core/utils/text/foreign_text.h"

namespace brendolax::host {
namespace {

// Compared with the whole error message, so an offline error that arrives wrapped in a prefix gets
// the other text.
constexpr std::string_view kOffline = "common.offline";

// Remote ids are looked up as decimal text, 42 as "42". Empty when the library has no such
// collection.
std::optional<db::Collection> LocalCollection(db::Repo& repo, int64_t remote_collection_id) {
  return repo.FindCollectionByRemoteId(base::Context::Background(),
                                       std::to_string(remote_collection_id));
}

}  // namespace

void CoreReceiveShareDelegate::LoadRequested(const std::string& url) {
  // The link is captured by copy, because the caller's string may be gone when the task runs.
  threads_.Go([this, url](const base::Context& ctx) { Load(ctx, url); });
}

void CoreReceiveShareDelegate::AcceptRequested(const std::string& url) {
  threads_.Go([this, url](const base::Context& ctx) { Accept(ctx, url); });
}

void CoreReceiveShareDelegate::Load(const base::Context& ctx, const std::string& url) {
  db::Repo& repo = core_.Sources().repo;
  // Checked before OpenShare, so a logged-out user's link causes no request.
  if (!repo.IsLoggedIn(ctx)) return ShowError("receive_share.error.not_logged_in");
  base::Result<sharing::Share> share = core_.OpenShare(ctx, url);
  if (!share) {
    return ShowError(share.error().Message() == kOffline ? "receive_share.error.offline"
                                                         : "receive_share.error.invalid_link");
  }
  if (share->created_by == repo.GetAccountId()) return ShowError("receive_share.error.own_share");
  // A local collection is not enough: without a received share on it the link is still previewed.
  if (const auto local = LocalCollection(repo, share->collection_id);
      local && local->received_share) {
    models_.receive_share->SetAcceptSuccess(local->id);
    return OpenAlbum(local->id);
  }
  // The name comes from whoever made the share.
  models_.receive_share->SetPreview(utils::CleanForeignText(share->name), share->upload_enabled);
}

void CoreReceiveShareDelegate::Accept(const base::Context& ctx, const std::string& url) {
  if (auto received = core_.ReceiveShare(ctx, url); !received) {
    return ShowError(received.error().Message() == kOffline ? "receive_share.error.offline"
                                                            : "receive_share.error.generic");
  }
  // A failed pull does not end the accept. The lookup below decides: if the collection is there
  // all the same, the album opens.
  if (auto pulled = core_.SyncReceivedShares(ctx); !pulled) {
    core_.Sources().logger.Warn("failed to sync received shares after accept", "err",
                                pulled.error());
  }
  // Opened for the remote collection id; the lookup has to follow the pull, which brings in the
  // received shares.
  base::Result<sharing::Share> share = core_.OpenShare(ctx, url);
  if (!share) return ShowError("receive_share.error.generic");
  const auto local = LocalCollection(core_.Sources().repo, share->collection_id);
  if (!local) return ShowError("receive_share.error.generic");
  core_.StartSync();
  models_.receive_share->SetAcceptSuccess(local->id);
  OpenAlbum(local->id);
}

void CoreReceiveShareDelegate::OpenAlbum(int64_t collection_id) {
  models_.app->ClearReceiveShareUrl();
  // The last argument leaves the back stack as it is.
  models_.app->NavigateTo("/album", std::to_string(collection_id), false);
}

void CoreReceiveShareDelegate::ShowError(std::string_view key) {
  models_.receive_share->SetError(core_.Sources().translations.GetTranslation(key));
}

}  // namespace brendolax::host
