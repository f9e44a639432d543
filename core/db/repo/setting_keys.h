// The keys of the settings table that the repository reads and writes, and the five
// secret ones whose values live in the secret store instead.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace brendolax::db::setting {

inline constexpr std::string_view kBackupCamera = "backupCamera";
inline constexpr std::string_view kBackupVideos = "backupVideos";
inline constexpr std::string_view kGridGrouping = "gridGrouping";
inline constexpr std::string_view kGridColumnCount = "gridColumnCount";
inline constexpr std::string_view kInstallDate = "installDate";
inline constexpr std::string_view kBackupMode = "backupMode";
inline constexpr std::string_view kLanguage = "language";
inline constexpr std::string_view kVeryFirstQueryTime = "veryFirstQueryTime";
inline constexpr std::string_view kAccountId = "accountId";
inline constexpr std::string_view kEmail = "email";
inline constexpr std::string_view kFirstName = "firstName";
inline constexpr std::string_view kLastName = "lastName";
inline constexpr std::string_view kSupportToken = "supportToken";
inline constexpr std::string_view kDefaultCollectionId = "defaultCollectionId";
inline constexpr std::string_view kRemoteStorageUsedByMe = "remoteStorageUsedByMe";
inline constexpr std::string_view kRemoteStorageUsed = "remoteStorageUsed";
inline constexpr std::string_view kRemoteStorageAvailable = "remoteStorageAvailable";
inline constexpr std::string_view kShowMap = "showMap";
inline constexpr std::string_view kRemoteMediaCursor = "remoteMediaCursor";
inline constexpr std::string_view kInitialRemoteMediaCursor = "initialRemoteMediaCursor";
inline constexpr std::string_view kReferralCode = "referralCode";
inline constexpr std::string_view kReferralShareUrl = "referralShareUrl";
inline constexpr std::string_view kReferralBonusBytes = "referralBonusBytes";
inline constexpr std::string_view kReferralTotalBonusBytes = "referralTotalBonusBytes";
inline constexpr std::string_view kReferralRedemptions = "referralRedemptions";
// "true" once a start has run the code steps' repairs over the whole library with this
// build: later starts skip them. Older builds ignore the row and repair at every start.
inline constexpr std::string_view kStartRepairsDone = "startRepairsDone";

// Secrets: the service's API key and the account's keys (standard Base64).
inline constexpr std::string_view kApiKey = "apiKey";
inline constexpr std::string_view kMainKey = "mainKey";
inline constexpr std::string_view kIndexKey = "indexKey";
inline constexpr std::string_view kLabelKey = "labelKey";
inline constexpr std::string_view kDefaultCollectionKey = "defaultCollectionKey";

inline constexpr std::array<std::string_view, 5> kSecrets = {kApiKey, kMainKey, kIndexKey,
                                                             kLabelKey, kDefaultCollectionKey};

constexpr bool IsSecret(std::string_view key) {
  for (std::string_view secret : kSecrets) {
    if (key == secret) return true;
  }
  return false;
}

// The setting of a feature flag: "feature_" and the flag's name.
inline std::string FeatureKey(std::string_view flag) { return "feature_" + std::string(flag); }

// The flags the service's account record carries, by the names it uses.
inline constexpr std::string_view kFaceRecognitionFlag = "face_recognition";
inline constexpr std::string_view kFaceSyncFlag = "face_sync";

}  // namespace brendolax::db::setting
