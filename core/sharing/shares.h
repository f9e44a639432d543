// Share links on the service: creating them (of an existing collection, or ad hoc of
// listed media in a collection made for the share), opening one from its link alone,
// receiving one into the account, and listing, changing and deleting the account's own.
//
// A share's keys come from its password (core/api/keys.h): the access key proves the
// link to the service, the wrapping key seals the collection key inside the share. The
// password travels only in the link's fragment and sealed with the collection key; it is
// never logged. Nothing about a share is stored locally: a received share reaches the
// library with the next pull of received shares, which takes the link handed over here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/api/api_client.h"
#include "core/api/keys.h"
#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/crypto/bytes.h"
#include "core/db/repo/repo.h"
#include "core/sharing/share_records.h"
#include "core/utils/run/task_group.h"

namespace brendolax::sharing {

// What the share operations need of the rest of the core.
struct ShareServices {
  std::shared_ptr<db::Repo> repo;
  std::shared_ptr<api::ApiClient> client;
  // "wifi", "cellular" or "offline".
  std::function<std::string()> connection_type;
  // Imports and uploads one local medium now, on the caller's thread.
  std::function<base::Result<>(const base::Context&, int64_t media_id)> upload_medium;
  // Pushes the local changes (collections included), waiting for the sync lock.
  std::function<base::Result<>(const base::Context&)> push_local_changes;
  // Keeps the link of a share just received until the pull brings its collection.
  std::function<void(std::string share_id, std::string link)> set_pending_share_link;
  // An image of the text.
  std::function<base::Result<crypto::Bytes>(std::string_view text)> qr_code;
  // Where the callback forms run; closed by the owner.
  utils::TaskGroup* tasks = nullptr;
  base::Logger logger;
  base::Clock* clock = &base::SystemClock();
};

// The most minutes a share may stay valid: later ends do not fit the service's time.
inline constexpr int64_t kMaxValidMinutes = 153'722'867;

class Shares {
 public:
  explicit Shares(ShareServices services);

  // Uploads listed media the service lacks first, one after the other.
  base::Result<ShareResult> CreateAdHocShareSync(const base::Context& ctx,
                                                 ShareParameters& params) const;
  // Uploads the collection's local media and pushes a local collection first.
  base::Result<ShareResult> CreateCollectionShareSync(const base::Context& ctx,
                                                      ShareCollectionParameters& params) const;
  // The ad hoc share from plain values, under a context of its own that nothing cancels.
  base::Result<ShareResult> CreateAdHocShareIOS(std::string password, std::string name,
                                                std::string id_list, int64_t valid_minutes,
                                                bool allow_uploads) const;
  // The same on a thread of the task group; `callback` hears of the outcome, and
  // `params` holds the generated name and password by the time it does.
  void CreateAdHocShare(const base::Context& ctx, std::shared_ptr<ShareParameters> params,
                        std::shared_ptr<ShareCallback> callback) const;
  void CreateCollectionShare(const base::Context& ctx,
                             std::shared_ptr<ShareCollectionParameters> params,
                             std::shared_ptr<ShareCallback> callback) const;

  // Reads the share the link names, with every key taken from the link.
  base::Result<Share> OpenShare(const base::Context& ctx, const std::string& link) const;
  // Hands the collection key to the service sealed for this account.
  base::Result<> ReceiveShare(const base::Context& ctx, const std::string& link) const;
  // The account's shares with their links rebuilt; a share that cannot be read (its
  // collection not in the library, its password or name not opening) is left out.
  base::Result<std::vector<Share>> GetCreatedShares(const base::Context& ctx) const;
  // `share_id` is a decimal identifier, `valid_until` RFC 3339.
  base::Result<> UpdateShare(const base::Context& ctx, const std::string& share_id,
                             const std::string& valid_until, bool allow_uploads) const;
  base::Result<> DeleteShare(const base::Context& ctx, const std::string& share_id) const;

 private:
  base::Result<> RequireOnline() const;
  // Uploads the medium now; "failed to upload media %d before sharing: %w".
  base::Result<> UploadBeforeSharing(const base::Context& ctx, int64_t media_id) const;
  // The access key and wrapping key for `password` with the account's own iteration count.
  base::Result<api::ShareKeys> OwnShareKeys(const base::Context& ctx,
                                            const std::string& password) const;
  // The keys of a link's share, with the count the service gives for it.
  base::Result<api::ShareKeys> LinkShareKeys(const base::Context& ctx, api::ID share_id,
                                             const std::string& password) const;
  // "invalid validity: %d minutes" beyond kMaxValidMinutes either way.
  static base::Result<> CheckValidMinutes(int64_t valid_minutes);
  base::Time ValidUntil(int64_t valid_minutes) const;
  base::Result<ShareResult> MakeShareResult(const api::CreateShareResponse& reply,
                                            const std::string& password) const;
  base::Result<Share> MapCreatedShare(const base::Context& ctx, const api::Share& share,
                                      crypto::ByteView index_key) const;
  template <class Params, class Create>
  void RunInBackground(const base::Context& ctx, std::shared_ptr<Params> params, Create create,
                       std::shared_ptr<ShareCallback> callback) const;

  ShareServices s_;
};

}  // namespace brendolax::sharing
