// The service's API as one object: every account, media, collection, share and
// search-label operation, each one call of the request family with a fixed method,
// path and expected status. One ApiClient serves every thread of the process.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/api/account_records.h"
#include "core/api/collection_records.h"
#include "core/api/endpoints.h"
#include "core/api/id.h"
#include "core/api/media_records.h"
#include "core/api/paging.h"
#include "core/api/paging_fields.h"
#include "core/api/rest_client.h"
#include "core/api/search_label_records.h"
#include "core/api/share_records.h"
#include "core/api/status_result.h"
#include "core/crypto/bytes.h"

namespace brendolax::api {

// The upload confirmation may take the service this long; every other call is cut at
// the client's 20 s.
inline constexpr base::Duration kConfirmUploadTimeout = std::chrono::seconds(120);

class ApiClient {
 public:
  ApiClient(std::string base_url, std::string user_agent, base::Logger logger,
            base::Duration timeout = RestClient::kDefaultTimeout)
      : rest_(std::move(base_url), std::move(user_agent), std::move(logger), timeout) {}

  void SetObserver(std::shared_ptr<ApiClientObserver> observer) {
    rest_.SetObserver(std::move(observer));
  }
  // No key clears it.
  void SetApiKey(std::optional<std::string> key) { rest_.SetApiKey(std::move(key)); }
  // Empty when there is none.
  std::string GetApiKey() const { return rest_.GetApiKey(); }
  void SetBaseUrl(std::string base_url) { rest_.SetBaseUrl(std::move(base_url)); }
  std::string GetBaseUrl() const { return rest_.GetBaseUrl(); }
  // For downloads: carries the key to the service (not to other hosts), reports its
  // 401s, never follows a redirect.
  HttpClient GetHttpClient() const { return rest_.GetHttpClient(); }
  const RestClient& rest() const { return rest_; }

  // Account.
  base::Result<KdfSettings> KdfParams(const base::Context& ctx, std::string email) const;
  base::Result<LoginResponse> Login(const base::Context& ctx, const LoginRequest& request) const;
  base::Result<LoginResponse> GetLoginInfo(const base::Context& ctx) const;
  base::Result<Account> AccountInfo(const base::Context& ctx) const;
  base::Result<Account> GetAccount(const base::Context& ctx) const;
  base::Result<ReferralInfo> GetReferrals(const base::Context& ctx) const;
  base::Result<> UpdateSettings(const base::Context& ctx,
                                const ChangeFeatureSettingsRequest& request) const;
  // Clears the API key whatever the service answers: the session ends here either way.
  base::Result<> Logout(const base::Context& ctx);
  base::Result<> ResetAccount(const base::Context& ctx) const;
  // The service's version reply exactly as sent.
  base::Result<std::string> ServerInfo(const base::Context& ctx) const;

  // Media.
  StatusResult<CreateMediaResponse> CreatePhotoMediaRequest(
      const base::Context& ctx, const CreateMediaRequest& request) const;
  StatusResult<CreateVideoResponse> CreateVideoMediaRequest(
      const base::Context& ctx, const CreateVideoRequest& request) const;
  StatusResult<Media> ConfirmUpload(const base::Context& ctx, ID media_id,
                                    std::map<std::string, uint64_t> checksums) const;
  base::Result<PageResult<MediaWithKey>> SyncMedia(const base::Context& ctx,
                                                   const PageRequest& page) const;
  base::Result<PageResult<AnonymousUpload>> GetAnonymousUploads(const base::Context& ctx) const;
  base::Result<> AddDefaultKey(const base::Context& ctx,
                               const MediaAddDefaultKeyRequest& request) const;
  base::Result<> TrashMedias(const base::Context& ctx, const TrashMediasRequest& request) const;
  base::Result<> EmptyTrash(const base::Context& ctx, const TrashMediasRequest& request) const;
  base::Result<PushMediaConflictResponse> PushMediaChanges(
      const base::Context& ctx, const std::vector<PushMediaRequestItem>& items) const;
  // The HLS playlist of a video representation, as text; a status other than 200 is
  // "received status %d != 200". Writes no log lines.
  base::Result<std::string> GetHLSRep(const base::Context& ctx, ID media_id,
                                      std::string_view rep) const;

  // Collections.
  base::Result<Collection> CreateCollection(const base::Context& ctx,
                                            const CreateCollectionRequest& request) const;
  base::Result<UpdateResponse> UpdateCollection(const base::Context& ctx,
                                                const UpdateCollectionRequest& request) const;
  base::Result<> DeleteCollection(const base::Context& ctx, ID collection_id) const;
  base::Result<> AddToCollection(const base::Context& ctx,
                                 const std::vector<CollectionAddMediaRequestItem>& items) const;
  base::Result<> AddMediaToCollection(const base::Context& ctx,
                                      const CollectionAddMediaRequest& request) const;
  base::Result<> RemoveMediaFromCollection(
      const base::Context& ctx, const std::vector<CollectionRemoveMediaRequestItem>& items) const;
  base::Result<PageResult<Collection>> SyncCollection(const base::Context& ctx,
                                                      const PageRequest& page) const;
  base::Result<PageResult<CollectionMedia>> SyncCollectionMedia(const base::Context& ctx,
                                                                const PageRequest& page) const;

  // Shares.
  base::Result<CreateShareResponse> CreateAdHocShare(const base::Context& ctx,
                                                     const CreateAdHocShareRequest& request) const;
  base::Result<CreateShareResponse> CreateCollectionShare(const base::Context& ctx,
                                                          const CreateShareRequest& request) const;
  base::Result<KdfSettings> ShareKdfParams(const base::Context& ctx, ID share_id) const;
  base::Result<ShareOpen> GetShare(const base::Context& ctx, ID share_id,
                                   crypto::ByteView access_key) const;
  base::Result<> UpdateShare(const base::Context& ctx, const UpdateShareRequest& request) const;
  base::Result<> DeleteShare(const base::Context& ctx, ID share_id) const;
  base::Result<> LeaveShare(const base::Context& ctx, ID collection_id) const;
  base::Result<ShareList> GetCreatedShares(const base::Context& ctx) const;
  base::Result<> ReceiveShare(const base::Context& ctx, const ReceiveShareRequest& request) const;
  base::Result<PageResult<ReceivedShare>> SyncReceivedShares(const base::Context& ctx,
                                                             const PageRequest& page) const;
  base::Result<PageResult<ReceivedShareMediaItem>> SyncReceivedShareMedia(
      const base::Context& ctx, const PageRequest& page) const;

  // Search labels.
  base::Result<CreateSearchLabelResponse> CreateSearchLabels(
      const base::Context& ctx, const std::vector<CreateSearchLabelRequestEntry>& entries) const;
  base::Result<> UpdateSearchLabels(
      const base::Context& ctx, const std::vector<UpdateSearchLabelRequestEntry>& entries) const;
  base::Result<> RemoveSearchLabels(const base::Context& ctx, const std::vector<ID>& ids) const;
  base::Result<> PurgeDeletedSearchLabels(const base::Context& ctx) const;
  // Sends only the cursor and the count: this stream takes no sort values.
  base::Result<PageResult<SearchLabel>> SyncSearchLabels(const base::Context& ctx,
                                                         const PageRequest& page) const;

 private:
  using None = rest_internal::None;

  // One call of `endpoint` with `query` after its path; a Reply of None expects no
  // reply record, a Body of None sends no body. Defined in core/api/api_client_calls.h,
  // which only the files of the calls include: the JSON codec stays out of this header.
  template <class Reply = None, class Body = None>
  std::conditional_t<std::is_same_v<Reply, None>, base::Result<>, base::Result<Reply>> Call(
      const base::Context& ctx, const Endpoint& endpoint, std::string_view query = {},
      const Body& body = {}) const;

  template <class Reply, class Body>
  StatusResult<Reply> CallWithStatus(const base::Context& ctx, const Endpoint& endpoint,
                                     std::string_view query, const Body& body,
                                     base::Duration timeout = {}) const;

  RestClient rest_;
};

std::shared_ptr<ApiClient> NewApiClient(std::string base_url, std::string user_agent,
                                        base::Logger logger);

}  // namespace brendolax::api
