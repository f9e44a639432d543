// The account area of the repository: the login and its keys in the settings, the
// service's settings and feature flags, the referral information and the cursors of the
// media stream.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/account_records.h"
#include "core/api/id.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/crypto/bytes.h"
#include "core/db/queries/db.h"
#include "core/db/queries/records.h"
#include "core/db/repo/repo_settings.h"

namespace brendolax::db {

// What a login stores of the account.
struct AccountSettings {
  std::string account_id;  // the service's id as unsigned decimal text
  std::string email;
  std::string first_name;
  std::string last_name;
  std::string support_token;
  std::string api_key;
  int64_t storage_used_by_me = 0;
  std::string language;
  crypto::Bytes index_key;
  crypto::Bytes default_collection_key;
  crypto::Bytes label_key;
  crypto::Bytes main_key;
  std::string default_collection_id;  // unsigned decimal text
  int64_t storage_used = 0;
  int64_t storage_available = 0;
  // By the service's names: "showGpsMap", "faceRecognition", "faceSync".
  std::map<std::string, bool> feature_flags;
};

// What each fetch of the account record refreshes.
struct AccountUpdates {
  std::string email;
  std::string first_name;
  std::string last_name;
  std::string support_token;
  std::string language;
  int64_t storage_used_by_me = 0;
  int64_t storage_used = 0;
  int64_t storage_available = 0;
  std::map<std::string, bool> feature_flags;
};

class RepoAccount : public virtual RepoSettings {
 public:
  // The stored account id, kept once read; 0 while none is stored.
  int64_t GetAccountId();
  // True when e-mail, account id, default collection id and key are all stored.
  bool IsLoggedIn(const base::Context& ctx);
  std::optional<std::string> GetApiKey(const base::Context& ctx);
  // The keys' bytes; empty when missing or not valid Base64.
  crypto::Bytes GetIndexKey(const base::Context& ctx);
  crypto::Bytes GetLabelKey(const base::Context& ctx);
  crypto::Bytes GetMainKey(const base::Context& ctx);
  crypto::Bytes GetDefaultCollectionKey(const base::Context& ctx);
  // Nothing when none is stored; 0 for a text that is not an unsigned decimal number.
  std::optional<api::ID> GetDefaultCollectionId(const base::Context& ctx);
  // Stores the account after a login, in one transaction; the media cursor is emptied so
  // that the next pull starts from the beginning.
  base::Result<> SetAccount(const base::Context& ctx, const AccountSettings& account);
  base::Result<> SetAccountUpdates(const base::Context& ctx, const AccountUpdates& updates);
  // `redemptions` is stored as JSON: nothing as null, an empty list as [].
  base::Result<> SetReferralSettings(
      const base::Context& ctx, std::string_view code, std::string_view share_url,
      int64_t bonus_bytes, int64_t total_bonus_bytes,
      const std::optional<std::vector<api::ReferralRedemption>>& redemptions);
  base::Result<> SetReferralSettingsTx(
      const base::Context& ctx, const Db& tx, std::string_view code, std::string_view share_url,
      int64_t bonus_bytes, int64_t total_bonus_bytes,
      const std::optional<std::vector<api::ReferralRedemption>>& redemptions);
  // A value the service reports: a row changed here and not yet sent keeps its own
  // value, unless the two agree.
  base::Result<> UpdateRemoteSettingBoolTx(const base::Context& ctx, const Db& tx,
                                           std::string_view key, bool value);
  base::Result<> UpdateRemoteFeatureFlagTx(const base::Context& ctx, const Db& tx,
                                           std::string_view flag, bool value);
  base::Result<> SetFeatureEnabled(const base::Context& ctx, std::string_view flag, bool value);
  base::Result<> SetFeatureEnabledTx(const base::Context& ctx, const Db& tx, std::string_view flag,
                                     bool value);
  bool IsFeatureEnabled(const base::Context& ctx, std::string_view flag);
  // Marks (or unmarks) the rows as changed here and not yet sent, in one transaction.
  base::Result<> SetSettingsDirty(const base::Context& ctx, std::span<const std::string> keys,
                                  bool dirty);
  base::Result<> SetFeatureDirty(const base::Context& ctx, std::string_view flag, bool dirty);
  // Empty when none is stored.
  std::string GetUpdateMediaCursor(const base::Context& ctx);
  std::string GetInitialMediaCursor(const base::Context& ctx);
  base::Result<> SetUpdateMediaCursor(const base::Context& ctx, std::string_view cursor);
  base::Result<> SetInitialMediaCursor(const base::Context& ctx, std::string_view cursor);

 protected:
  ~RepoAccount() override = 0;

 private:
  using SettingValues = std::span<const std::pair<std::string_view, std::string>>;
  // Each value with SetSettingTx, in order, stopping at the first failure.
  base::Result<> SetSettingsTx(const base::Context& ctx, const Db& tx, SettingValues values);
  // The values and then the flags in one transaction; a flag that cannot be stored, or
  // that this client does not know, never fails it.
  base::Result<> StoreAccount(const base::Context& ctx, SettingValues values,
                              const std::map<std::string, bool>& flags, bool from_service);
  void StoreFeatureFlags(const base::Context& ctx, const Db& tx,
                         const std::map<std::string, bool>& flags, bool from_service);
  crypto::Bytes GetKey(const base::Context& ctx, std::string_view key);
};

}  // namespace brendolax::db
