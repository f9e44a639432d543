// The enumerations the service's records share, with the integer values the service
// uses, and the two kinds of text value.
#pragma once

#include <string_view>

namespace brendolax::api {

// The same numbering as the local media types.
enum class MediaType : int { kPhoto = 0, kVideo = 1, kLive = 2 };

// The local media row takes the value as its state.
enum class MediaStatus : int { kUnknown = 0, kUploaded = 1, kTrashed = 2, kDeleted = 3 };

enum class CollectionStatus : int { kActive = 0, kDeleted = 1 };

enum class CollectionPermission : int { kViewOnly = 0, kMembersMayAdd = 1 };

enum class SearchLabelStatus : int { kActive = 0, kDeleted = 1 };

enum class CollectionMediaKeyStatus : int { kMember = 0, kRemoved = 1 };

enum class ShareStatus : int { kActive = 0, kEnded = 1 };

// 1 allows uploads; any other value means view only.
enum class SharePermission : int { kViewOnly = 0, kUploadsAllowed = 1 };

// Carried in the login and account replies; no value has a meaning in the client.
enum class AccountStatus : int {};

// The names of the video representations.
inline constexpr std::string_view kVideoRepOrig = "orig";
inline constexpr std::string_view kVideoRep1920le = "1920le";

// The sort direction the sync pulls ask for.
inline constexpr std::string_view kSortAscending = "asc";

}  // namespace brendolax::api
