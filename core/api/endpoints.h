// Every endpoint of the service the client calls: method, path and the one status
// that counts as success. Paths are appended to the base address; a query, where an
// endpoint takes one, follows the path.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/api/http_message.h"

namespace brendolax::api {

struct Endpoint {
  std::string_view method;
  std::string_view path;
  int status;
  size_t max_reply_bytes = kMaxReplyBodyBytes;
  // Off where the bodies are the account's credentials and keys (see RestCall).
  bool log_bodies = true;
};

// Opening a share returns every medium of it with its download addresses (a few
// kilobytes each), so a large share's reply outgrows the usual cap by far.
inline constexpr size_t kMaxShareReplyBytes = size_t{1} << 30;

namespace endpoint {

// Account.
inline constexpr Endpoint kKdfParams{"POST", "/api/v1/account/kdf", 200, kMaxReplyBodyBytes, false};
inline constexpr Endpoint kLogin{"POST", "/api/v1/account/login", 200, kMaxReplyBodyBytes, false};
inline constexpr Endpoint kGetLoginInfo{"GET", "/api/v1/account/login", 200, kMaxReplyBodyBytes,
                                        false};
inline constexpr Endpoint kAccountInfo{"GET", "/api/v1/account", 200, kMaxReplyBodyBytes, false};
inline constexpr Endpoint kGetReferrals{"GET", "/api/v1/account/referrals", 200};
inline constexpr Endpoint kUpdateSettings{"PUT", "/api/v1/account/feature-settings", 204};
inline constexpr Endpoint kLogout{"POST", "/api/v1/account/logout", 204};
inline constexpr Endpoint kResetAccount{"PUT", "/api/v1/account/reset", 204};
inline constexpr Endpoint kServerInfo{"GET", "/api/v1/version", 200};

// Media.
inline constexpr Endpoint kCreatePhotoMedia{"POST", "/api/v1/media", 200};
inline constexpr Endpoint kCreateVideoMedia{"POST", "/api/v1/media/video", 200};
inline constexpr Endpoint kConfirmUpload{"PUT", "/api/v1/media/confirm-upload", 200};
inline constexpr Endpoint kSyncMedia{"GET", "/api/v1/sync/media", 200};
inline constexpr Endpoint kGetAnonymousUploads{"GET", "/api/v1/sync/media/anonymous-uploads", 200};
inline constexpr Endpoint kAddDefaultKey{"POST", "/api/v1/media/default-key", 204};
inline constexpr Endpoint kTrashMedias{"PUT", "/api/v1/media/trash", 204};
inline constexpr Endpoint kEmptyTrash{"DELETE", "/api/v1/media", 204};
inline constexpr Endpoint kPushMediaChanges{"PUT", "/api/v1/media/push", 200};
inline constexpr Endpoint kGetHLSRep{"GET", "/api/v1/hls/rep", 200};

// Collections.
inline constexpr Endpoint kCreateCollection{"POST", "/api/v1/collection", 200};
inline constexpr Endpoint kUpdateCollection{"PUT", "/api/v1/collection", 200};
inline constexpr Endpoint kDeleteCollection{"DELETE", "/api/v1/collection", 204};
inline constexpr Endpoint kAddToCollection{"POST", "/api/v1/collection/media", 204};
inline constexpr Endpoint kRemoveMediaFromCollection{"DELETE", "/api/v1/collection/media", 204};
inline constexpr Endpoint kSyncCollection{"GET", "/api/v1/sync/collection", 200};
inline constexpr Endpoint kSyncCollectionMedia{"GET", "/api/v1/sync/collection/media", 200};

// Shares.
inline constexpr Endpoint kCreateAdHocShare{"POST", "/api/v1/share/adhoc", 200};
inline constexpr Endpoint kCreateCollectionShare{"POST", "/api/v1/share", 200};
inline constexpr Endpoint kShareKdfParams{"GET", "/api/v1/share/kdf", 200};
inline constexpr Endpoint kGetShare{"GET", "/api/v1/share", 200, kMaxShareReplyBytes};
inline constexpr Endpoint kUpdateShare{"PUT", "/api/v1/share", 204};
inline constexpr Endpoint kDeleteShare{"DELETE", "/api/v1/share", 204};
inline constexpr Endpoint kLeaveShare{"DELETE", "/api/v1/share", 204};
inline constexpr Endpoint kGetCreatedShares{"GET", "/api/v1/share/created", 200};
inline constexpr Endpoint kReceiveShare{"POST", "/api/v1/share/receive", 204};
inline constexpr Endpoint kSyncReceivedShares{"GET", "/api/v1/sync/share/received", 200};
inline constexpr Endpoint kSyncReceivedShareMedia{"GET", "/api/v1/sync/share/media", 200};

// Search labels.
inline constexpr Endpoint kCreateSearchLabels{"POST", "/api/v1/search-label", 200};
inline constexpr Endpoint kUpdateSearchLabels{"PATCH", "/api/v1/search-label", 204};
inline constexpr Endpoint kRemoveSearchLabels{"DELETE", "/api/v1/search-label", 204};
inline constexpr Endpoint kPurgeDeletedSearchLabels{"DELETE", "/api/v1/search-label/purge", 204};
inline constexpr Endpoint kSyncSearchLabels{"GET", "/api/v1/sync/search-label", 200};

}  // namespace endpoint

}  // namespace brendolax::api
