// Creating shares: the media and the collection reach the service first, then the
// share's keys are derived from the password and the request carries only sealed keys.
#include <utility>
#include <vector>

#include "core/api/keys.h"
#include "core/base/format.h"
#include "core/base/stop.h"
#include "core/crypto/random.h"
#include "core/crypto/seal.h"
#include "core/crypto/text_secret.h"
#include "core/db/repo/repo_types.h"
#include "core/db/repo/setting_keys.h"
#include "core/sharing/share_link.h"
#include "core/sharing/shares.h"
#include "core/utils/number/id_list.h"
#include "core/utils/run/timing.h"

namespace brendolax::sharing {

namespace {

// Length in bytes of the fresh key for an ad hoc share's collection. Sharing an existing
// collection uses the key it already has.
constexpr size_t kNewCollectionKeySize = 32;

api::CollectionPermission PermissionOf(bool allow_uploads) {
  return allow_uploads ? api::CollectionPermission::kMembersMayAdd
                       : api::CollectionPermission::kViewOnly;
}

// "Share 2026-01-02 15:04:05" in the local time of `now`.
std::string DefaultShareName(const base::Time& now) {
  // Characters 0 to 9 are the date and 11 to 18 the time. The "T" at 10 and the zone from 19 on
  // are dropped.
  const std::string text = now.FormatRFC3339(0);  // 2026-01-02T15:04:05+01:00
  return "Share " + text.substr(0, 10) + " " + text.substr(11, 8);
}

// Writes a generated password into the caller's string, so the same value goes into the key
// derivation, the sealed copy and the link. A password that is already set is kept.
base::Result<> FillPassword(std::string& password) {
  if (password.empty()) password = BX_TRY(crypto::NewTextSecret());
  return base::Ok();
}

// Both callers make sure beforehand that the remote id is present, so the fallback just keeps the
// conversion simple.
base::Result<api::ID> ServiceId(const std::optional<std::string>& remote_id) {
  return api::ID::FromString(remote_id.value_or(""));
}

}  // namespace

Shares::Shares(ShareServices services) : s_(std::move(services)) {}

// Only the exact type "offline" is refused; any other connection type passes.
base::Result<> Shares::RequireOnline() const {
  if (s_.connection_type() == "offline") return base::Error("common.offline");
  return base::Ok();
}

// Marks the medium as pending and uploads it in the same call, blocking until that ends. The
// caller's copy of the row is not updated, so whoever needs the new remote id must read the medium
// again.
base::Result<> Shares::UploadBeforeSharing(const base::Context& ctx, int64_t media_id) const {
  if (auto queued = s_.repo->SetMediaState(ctx, media_id, db::kUploadStatePending); !queued) {
    return base::Errorf("failed to set media state to scanned: %w", queued.error());
  }
  auto uploaded = utils::MeasureDurationE(s_.logger, "ProcessUploadItem",
                                          [&] { return s_.upload_medium(ctx, media_id); });
  if (!uploaded) {
    return base::Errorf("failed to upload media %d before sharing: %w", media_id, uploaded.error());
  }
  return base::Ok();
}

// Derives keys for a share that is about to be created. It has no id on the service yet, so the
// settings come from the user's account by e-mail, unlike LinkShareKeys, which asks by share id.
base::Result<api::ShareKeys> Shares::OwnShareKeys(const base::Context& ctx,
                                                  const std::string& password) const {
  // A failed read and a missing setting both become an empty string and are treated as not logged
  // in.
  const std::string email = s_.repo->GetSetting(ctx, db::setting::kEmail).value_or("");
  // Without a login there is no account whose parameters to ask for.
  if (email.empty()) return base::Error("no account e-mail stored: log in first");
  const api::KdfSettings kdf = BX_TRY(s_.client->KdfParams(ctx, email));
  return api::GetShareKeys(password, kdf.iterations);
}

// The limit itself is allowed in both directions, and negative values within it pass. Comparing
// against both bounds avoids negating the argument, which would overflow for the smallest int64_t.
base::Result<> Shares::CheckValidMinutes(int64_t valid_minutes) {
  if (valid_minutes > kMaxValidMinutes || valid_minutes < -kMaxValidMinutes) {
    return base::Errorf("invalid validity: %d minutes", valid_minutes);
  }
  return base::Ok();
}

// Counts from the moment of the call: at 12:00, 90 gives 13:30, 0 gives 12:00 and -5 gives 11:55.
// Zero has no special meaning such as "no end". Callers run CheckValidMinutes first, which bounds
// the sum.
base::Time Shares::ValidUntil(int64_t valid_minutes) const {
  return s_.clock->Now().Add(std::chrono::minutes(valid_minutes));
}

// Joins the link from the service's reply with the password, which the request carried only in
// sealed form. The QR code is made from the full link, not from the display form.
base::Result<ShareResult> Shares::MakeShareResult(const api::CreateShareResponse& reply,
                                                  const std::string& password) const {
  const ShareLink link = BX_TRY(MakeShareLink(reply.link, password));
  ShareResult result;
  result.remote_id = reply.id.String();
  result.qr_code = BX_TRY(s_.qr_code(link.link));
  result.link = link.link;
  result.link_display = link.display;
  return result;
}

// Shares loose media by putting them into a new collection with its own random key. Media without
// a remote id are uploaded first, since the request refers to each by its id on the service. An
// empty name or password in `params` is filled in place, so the caller can read the values used.
base::Result<ShareResult> Shares::CreateAdHocShareSync(const base::Context& ctx,
                                                       ShareParameters& params) const {
  s_.logger.Debug("called CreateAdHocShareSync", "idList", params.id_list, "name", params.name,
                  "allowUploads", params.allow_uploads);
  return utils::MeasureDurationV(
      s_.logger, "CreateAdHocShareSync", [&]() -> base::Result<ShareResult> {
        BX_TRY(RequireOnline());
        // Checked before the loop so that a bad validity is refused before anything is uploaded.
        BX_TRY(CheckValidMinutes(params.valid_minutes));
        const std::vector<int64_t> ids = BX_TRY(utils::IDListFromString(params.id_list));
        std::vector<db::Medium> media;
        for (int64_t id : ids) {
          auto medium = s_.repo->FindMediaById(ctx, id);
          if (!medium) {
            return base::Errorf("failed to find media by id or media is not uploaded: %d", id);
          }
          if (!medium->remote_id) {
            BX_TRY(UploadBeforeSharing(ctx, id));
            // The upload records the remote id in the repo, so the row read earlier is stale and
            // is read again.
            medium = s_.repo->FindMediaById(ctx, id);
            if (!medium || !medium->remote_id) {
              return base::Errorf(
                  "creating local media remotely did not work, remoteID is still nil: %d", id);
            }
          }
          media.push_back(std::move(*medium));
        }
        if (params.name.empty()) params.name = DefaultShareName(s_.clock->Now());
        BX_TRY(FillPassword(params.password));
        const api::ShareKeys keys = BX_TRY(OwnShareKeys(ctx, params.password));
        const crypto::Bytes key = BX_TRY(crypto::RandomBytes(kNewCollectionKeySize));

        api::CreateAdHocShareRequest request;
        // The collection key is sealed twice. This copy opens with the share password's wrapping
        // key, for people who have the link; the next one opens with the index key, for the owner.
        request.cry_key = BX_TRY(crypto::Encrypt(key, keys.wrapping_key));
        request.collection.cry_key = BX_TRY(crypto::Encrypt(key, s_.repo->GetIndexKey(ctx)));
        request.collection.cry_name = BX_TRY(crypto::Encrypt(crypto::AsBytes(params.name), key));
        // Sealed with the collection key, which is what lets MapCreatedShare recover the password
        // later and rebuild the link.
        request.cry_password = BX_TRY(crypto::Encrypt(crypto::AsBytes(params.password), key));
        request.access_key = keys.access_key;
        request.permission = PermissionOf(params.allow_uploads);
        request.valid_until = ValidUntil(params.valid_minutes);
        for (const db::Medium& medium : media) {
          // Stops before the request is sent, so a medium without a key means no share is created.
          if (!medium.key) return base::Errorf("media %d has no key", medium.id);
          // Each medium's own key is sealed with the collection key, so whoever can open the
          // collection key can open the shared media too.
          request.medias.push_back(
              {BX_TRY(ServiceId(medium.remote_id)), BX_TRY(crypto::Encrypt(*medium.key, key))});
        }
        const api::CreateShareResponse reply = BX_TRY(s_.client->CreateAdHocShare(ctx, request));
        return MakeShareResult(reply, params.password);
      });
}

// Shares an existing collection under the key it already has. Its media are uploaded first, then
// the collection itself is pushed if the service does not know it yet, because the request names
// it by its remote id. An empty password in `params` is filled in place.
base::Result<ShareResult> Shares::CreateCollectionShareSync(
    const base::Context& ctx, ShareCollectionParameters& params) const {
  s_.logger.Debug("called CreateCollectionShareSync", "collectionId", params.collection_id,
                  "allowUploads", params.allow_uploads);
  return utils::MeasureDurationV(
      s_.logger, "CreateCollectionShareSync", [&]() -> base::Result<ShareResult> {
        BX_TRY(RequireOnline());
        BX_TRY(CheckValidMinutes(params.valid_minutes));
        const int64_t id = params.collection_id;
        auto row = s_.repo->GetCollectionById(ctx, id);
        if (!row) return base::Errorf("invalid collectionID: %d", id);
        auto media = s_.repo->GetMediaForCollection(ctx, id);
        if (!media)
          return base::Errorf("failed to get media for collection %d: %w", id, media.error());
        // The rows are not read again after the upload, unlike in the ad hoc case, because the
        // request below names the collection and not its media.
        for (const db::Medium& medium : *media) {
          if (!medium.remote_id) BX_TRY(UploadBeforeSharing(ctx, medium.id));
        }
        if (!row->collection.remote_id) {
          if (auto pushed = s_.push_local_changes(ctx); !pushed) {
            return base::Errorf("failed to sync local changes before sharing: %w", pushed.error());
          }
          // The push stores the remote id in the repo, so the row has to be read again before the
          // id can be used.
          row = s_.repo->GetCollectionById(ctx, id);
          if (!row || !row->collection.remote_id) {
            return base::Errorf(
                "creating local collection remotely did not work, remoteID is still nil: %d", id);
          }
        }
        // Bound after the last assignment to `row`, so it refers to the row that has the remote
        // id.
        const db::Collection& collection = row->collection;
        const crypto::Bytes key = collection.key.value_or(crypto::Bytes());
        BX_TRY(FillPassword(params.password));
        const api::ShareKeys keys = BX_TRY(OwnShareKeys(ctx, params.password));

        api::CreateShareRequest request;
        // No name and no media keys are sealed here, unlike for an ad hoc share: the request
        // points to a collection that is already on the service.
        request.cry_key = BX_TRY(crypto::Encrypt(key, keys.wrapping_key));
        request.cry_password = BX_TRY(crypto::Encrypt(crypto::AsBytes(params.password), key));
        request.access_key = keys.access_key;
        request.permission = PermissionOf(params.allow_uploads);
        request.valid_until = ValidUntil(params.valid_minutes);
        request.collection_id = BX_TRY(ServiceId(collection.remote_id));
        const api::CreateShareResponse reply =
            BX_TRY(s_.client->CreateCollectionShare(ctx, request));
        return MakeShareResult(reply, params.password);
      });
}

// Blocking variant that takes plain values. It runs on the background context, so the caller has
// no means to cancel it. A generated name or password stays in the local `params`, and the
// password reaches the caller through the link in the result.
base::Result<ShareResult> Shares::CreateAdHocShareIOS(std::string password, std::string name,
                                                      std::string id_list, int64_t valid_minutes,
                                                      bool allow_uploads) const {
  // The values follow the field order of ShareParameters, where the minutes come before the id
  // list, and not the order of this method's arguments.
  ShareParameters params{std::move(password), std::move(name), valid_minutes, std::move(id_list),
                         allow_uploads};
  return CreateAdHocShareSync(base::Context::Background(), params);
}

// Runs one of the blocking creation methods as a task and reports through `callback`: Result on
// success, Error on failure, on an exception or when the task could not be started. `params` is
// shared so that it outlives the caller's scope and the filled-in name and password are visible to
// the caller.
template <class Params, class Create>
void Shares::RunInBackground(const base::Context& ctx, std::shared_ptr<Params> params,
                             Create create, std::shared_ptr<ShareCallback> callback) const {
  // The task holds a bare `this`, so the Shares object must outlive it. `params` is moved in, but
  // `callback` is copied because it is needed again below if the task does not start.
  const bool started = s_.tasks->Go(
      [this, ctx, params = std::move(params), create, callback](const base::Context& group) {
        // The caller's cancellation and the owner's close both end the creation.
        const base::CancellableContext run = base::WithCancel(ctx);
        // Kept in a named variable so that it lasts for the whole creation. It is declared after
        // `run` and therefore destroyed before it.
        const base::Context::Registration closing = group.OnDone(run.cancel);
        base::Result<ShareResult> result = base::Error("share creation failed");
        try {
          result = (this->*create)(run.ctx, *params);
        } catch (...) {
          // Turns an exception into an ordinary error, so the callback still hears of it and
          // nothing thrown by the creation leaves the task.
          result = base::Error(base::DescribeCurrentException());
        }
        if (result) {
          callback->Result(*result);
        } else {
          callback->Error(result.error().Message());
        }
      });
  // The task was refused and its body will not report, so the error is delivered here, on the
  // caller's thread.
  if (!started) callback->Error(base::ErrCanceled().Message());
}

void Shares::CreateAdHocShare(const base::Context& ctx, std::shared_ptr<ShareParameters> params,
                              std::shared_ptr<ShareCallback> callback) const {
  // Reads `params` before the next statement moves it away.
  s_.logger.Debug("called CreateAdHocShare", "idList", params->id_list);
  RunInBackground(ctx, std::move(params), &Shares::CreateAdHocShareSync, std::move(callback));
}

void Shares::CreateCollectionShare(const base::Context& ctx,
                                   std::shared_ptr<ShareCollectionParameters> params,
                                   std::shared_ptr<ShareCallback> callback) const {
  s_.logger.Debug("called CreateCollectionShare", "collection", params->collection_id);
  RunInBackground(ctx, std::move(params), &Shares::CreateCollectionShareSync, std::move(callback));
}

}  // namespace brendolax::sharing
