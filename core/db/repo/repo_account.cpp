// The account in the settings: the login, its keys and the service's settings and
// feature flags, the referral information and the cursors of the media stream.
#include "core/db/repo/repo_account.h"

#include <nlohmann/json.hpp>
#include <tuple>
#include <utility>

#include "core/api/wire_codec.h"
#include "core/crypto/base64.h"
#include "core/db/repo/repo_tx_effects.h"
#include "core/db/repo/setting_keys.h"

namespace brendolax::db {

namespace {

// The local setting of a flag of the service's account record, or nothing for a flag
// this client does not know.
std::optional<std::string> LocalFlagKey(std::string_view service_name) {
  // The map flag has a setting key of its own, while the two face flags go through
  // setting::FeatureKey, the function that SetFeatureEnabled and IsFeatureEnabled use as well.
  // "faceRecognition", for instance, ends up in the row "feature_face_recognition".
  if (service_name == "showGpsMap") return std::string(setting::kShowMap);
  if (service_name == "faceRecognition") return setting::FeatureKey(setting::kFaceRecognitionFlag);
  if (service_name == "faceSync") return setting::FeatureKey(setting::kFaceSyncFlag);
  return std::nullopt;
}

// The members in the order of the record's fields, which readers of the setting see;
// a list that is not there at all is null.
base::Result<std::string> RedemptionsJson(
    const std::optional<std::vector<api::ReferralRedemption>>& redemptions) {
  if (!redemptions) return std::string("null");
  // One state serves all redemptions, so an encoding error in any field is still there when it is
  // checked after the loop.
  api::wire::EncodeState state;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const api::ReferralRedemption& redemption : *redemptions) {
    // An ordered_json keeps its members in insertion order, where the plain json type would sort
    // them by name. The reference is used only until the next emplace_back, which may move the
    // elements.
    nlohmann::ordered_json& object = list.emplace_back(nlohmann::ordered_json::object());
    // The fold over the comma operator runs from left to right, so the members are inserted in the
    // order in which Fields() lists them.
    std::apply(
        [&](const auto&... field) {
          ((object[std::string(field.key)] = api::wire::Encode(redemption.*(field.member), state)),
           ...);
        },
        api::ReferralRedemption::Fields());
  }
  // The check comes before the dump, so a list with a field that could not be encoded is dropped
  // whole and never stored in part.
  if (state.error) return *state.error;
  return list.dump();
}

}  // namespace

// A pure virtual destructor still needs a body, because the destructor of every derived class
// calls it.
RepoAccount::~RepoAccount() = default;

// Zero doubles as the mark for "not read yet", so a stored id of 0 would be looked up again on
// each call. Threads that arrive together before the id is kept may each read the setting.
int64_t RepoAccount::GetAccountId() {
  if (const int64_t id = cached_account_id_.load(std::memory_order_acquire); id != 0) return id;
  // Not kept while absent, so that the id stored by a later login is found.
  const auto id = GetSettingInt(base::Context::Background(), setting::kAccountId);
  if (!id) return 0;
  cached_account_id_.store(*id, std::memory_order_release);
  return *id;
}

// Only the presence of the settings counts, not their content: an empty text passes. The API key
// and the main key are not looked at, so a true result says nothing about them.
bool RepoAccount::IsLoggedIn(const base::Context& ctx) {
  for (std::string_view key : {setting::kEmail, setting::kAccountId, setting::kDefaultCollectionId,
                               setting::kDefaultCollectionKey}) {
    if (!GetSetting(ctx, key)) return false;
  }
  return true;
}

std::optional<std::string> RepoAccount::GetApiKey(const base::Context& ctx) {
  return GetSetting(ctx, setting::kApiKey);
}

// A missing key and a text that does not decode both come back as empty bytes, so callers have to
// test for empty before they use the result and cannot tell the two cases apart.
crypto::Bytes RepoAccount::GetKey(const base::Context& ctx, std::string_view key) {
  auto text = GetSetting(ctx, key);
  if (!text) return {};
  auto bytes = crypto::Base64Decode(*text);
  if (!bytes) return {};
  return *std::move(bytes);
}

crypto::Bytes RepoAccount::GetIndexKey(const base::Context& ctx) {
  return GetKey(ctx, setting::kIndexKey);
}
crypto::Bytes RepoAccount::GetLabelKey(const base::Context& ctx) {
  return GetKey(ctx, setting::kLabelKey);
}
crypto::Bytes RepoAccount::GetMainKey(const base::Context& ctx) {
  return GetKey(ctx, setting::kMainKey);
}
crypto::Bytes RepoAccount::GetDefaultCollectionKey(const base::Context& ctx) {
  return GetKey(ctx, setting::kDefaultCollectionKey);
}

// Only a missing row gives nothing. A stored "x1" gives ID 0, so a caller that needs a usable id
// has to check for zero too.
std::optional<api::ID> RepoAccount::GetDefaultCollectionId(const base::Context& ctx) {
  auto text = GetSetting(ctx, setting::kDefaultCollectionId);
  if (!text) return std::nullopt;
  return api::ID::FromString(*text).value_or(api::ID(0));
}

// Returns nothing on purpose of the contract with StoreAccount: the flags are best effort inside
// the caller's transaction. `from_service` picks the write: true lets an unsent local change win,
// false sets the flag whatever the row held.
void RepoAccount::StoreFeatureFlags(const base::Context& ctx, const Db& tx,
                                    const std::map<std::string, bool>& flags, bool from_service) {
  for (const auto& [name, enabled] : flags) {
    const auto key = LocalFlagKey(name);
    if (!key) {
      logger_.Warn("unknown feature flag", "key", name);
      continue;
    }
    // A flag that cannot be stored keeps its old value; it never fails the account.
    (void)(from_service ? UpdateRemoteSettingBoolTx(ctx, tx, *key, enabled)
                        : SetSettingBoolTx(ctx, tx, *key, enabled));
  }
}

// Values written before a failure stay in the open transaction. The error has to reach RunTx,
// which then rolls them back, so a caller must not swallow it.
base::Result<> RepoAccount::SetSettingsTx(const base::Context& ctx, const Db& tx,
                                          SettingValues values) {
  for (const auto& [key, value] : values) BX_TRY(SetSettingTx(ctx, tx, key, value));
  return base::Ok();
}

// The writer lock is taken before the transaction begins and is held until it has ended. The
// methods ending in Tx take no lock themselves and rely on this. The flags come last, after all
// values have been written.
base::Result<> RepoAccount::StoreAccount(const base::Context& ctx, SettingValues values,
                                         const std::map<std::string, bool>& flags,
                                         bool from_service) {
  auto lock = WriteLock();
  return RunTx([&](const Db& tx) -> base::Result<> {
    BX_TRY(SetSettingsTx(ctx, tx, values));
    StoreFeatureFlags(ctx, tx, flags, from_service);
    return base::Ok();
  });
}

// The array owns the value texts and lives until StoreAccount returns, which the span passed on
// depends on. Keys are raw bytes and settings are text, hence the Base64 that GetKey undoes. Only
// the update cursor is emptied here; the initial cursor is left as it is.
base::Result<> RepoAccount::SetAccount(const base::Context& ctx, const AccountSettings& account) {
  const std::pair<std::string_view, std::string> values[] = {
      {setting::kApiKey, account.api_key},
      {setting::kAccountId, account.account_id},
      {setting::kFirstName, account.first_name},
      {setting::kLastName, account.last_name},
      {setting::kLanguage, account.language},
      {setting::kEmail, account.email},
      {setting::kSupportToken, account.support_token},
      {setting::kIndexKey, crypto::Base64Encode(account.index_key)},
      // The next media pull starts from the beginning.
      {setting::kRemoteMediaCursor, ""},
      {setting::kDefaultCollectionKey, crypto::Base64Encode(account.default_collection_key)},
      {setting::kDefaultCollectionId, account.default_collection_id},
      {setting::kRemoteStorageUsedByMe, std::to_string(account.storage_used_by_me)},
      {setting::kRemoteStorageUsed, std::to_string(account.storage_used)},
      {setting::kRemoteStorageAvailable, std::to_string(account.storage_available)},
      {setting::kLabelKey, crypto::Base64Encode(account.label_key)},
      {setting::kMainKey, crypto::Base64Encode(account.main_key)},
  };
  // A login sets the flags outright, even over a row still marked as changed here and not sent.
  return StoreAccount(ctx, values, account.feature_flags, /*from_service=*/false);
}

// Every listed field is written, including those the caller left at their defaults: an update with
// only an e-mail stores empty names and zero storage figures. Account id, API key, keys and
// cursors are not listed, so a refresh does not restart the media pull.
base::Result<> RepoAccount::SetAccountUpdates(const base::Context& ctx,
                                              const AccountUpdates& updates) {
  const std::pair<std::string_view, std::string> values[] = {
      {setting::kFirstName, updates.first_name},
      {setting::kLastName, updates.last_name},
      {setting::kLanguage, updates.language},
      {setting::kEmail, updates.email},
      {setting::kSupportToken, updates.support_token},
      {setting::kRemoteStorageUsedByMe, std::to_string(updates.storage_used_by_me)},
      {setting::kRemoteStorageUsed, std::to_string(updates.storage_used)},
      {setting::kRemoteStorageAvailable, std::to_string(updates.storage_available)},
  };
  return StoreAccount(ctx, values, updates.feature_flags, /*from_service=*/true);
}

// For callers outside a transaction. Code that already runs in one uses SetReferralSettingsTx,
// which neither locks nor begins another.
base::Result<> RepoAccount::SetReferralSettings(
    const base::Context& ctx, std::string_view code, std::string_view share_url,
    int64_t bonus_bytes, int64_t total_bonus_bytes,
    const std::optional<std::vector<api::ReferralRedemption>>& redemptions) {
  auto lock = WriteLock();
  return RunTx([&](const Db& tx) {
    return SetReferralSettingsTx(ctx, tx, code, share_url, bonus_bytes, total_bonus_bytes,
                                 redemptions);
  });
}

base::Result<> RepoAccount::SetReferralSettingsTx(
    const base::Context& ctx, const Db& tx, std::string_view code, std::string_view share_url,
    int64_t bonus_bytes, int64_t total_bonus_bytes,
    const std::optional<std::vector<api::ReferralRedemption>>& redemptions) {
  // Encoding comes first, so a failure here returns before any of the five settings has been
  // touched.
  const std::string json = BX_TRY(RedemptionsJson(redemptions));
  const std::pair<std::string_view, std::string> values[] = {
      {setting::kReferralCode, std::string(code)},
      {setting::kReferralShareUrl, std::string(share_url)},
      {setting::kReferralBonusBytes, std::to_string(bonus_bytes)},
      {setting::kReferralTotalBonusBytes, std::to_string(total_bonus_bytes)},
      {setting::kReferralRedemptions, json},
  };
  return SetSettingsTx(ctx, tx, values);
}

// The statement itself decides which value the row ends up with, and its result does not tell this
// code. With a stored "true" not yet sent and a reported false, the row stays "true"; caching the
// reported value would serve the wrong one, so the cached entry is dropped instead.
base::Result<> RepoAccount::UpdateRemoteSettingBoolTx(const base::Context& ctx, const Db& tx,
                                                      std::string_view key, bool value) {
  BX_TRY(tx.SetOrUpdateRemoteSetting(
      ctx, SetOrUpdateRemoteSettingParams{std::string(key), value ? "true" : "false"}));
  // The row may have kept a local value: the next read must see what it holds.
  return Defer(tx, [&](TxEffects& effects) { effects.Forget(key); });
}

base::Result<> RepoAccount::UpdateRemoteFeatureFlagTx(const base::Context& ctx, const Db& tx,
                                                      std::string_view flag, bool value) {
  return UpdateRemoteSettingBoolTx(ctx, tx, setting::FeatureKey(flag), value);
}

// Writing a flag this way leaves its row unmarked, even if it was marked before. To have the
// change count as unsent, call SetFeatureDirty afterwards; the other order loses the mark.
base::Result<> RepoAccount::SetFeatureEnabled(const base::Context& ctx, std::string_view flag,
                                              bool value) {
  return SetSettingBool(ctx, setting::FeatureKey(flag), value);
}

base::Result<> RepoAccount::SetFeatureEnabledTx(const base::Context& ctx, const Db& tx,
                                                std::string_view flag, bool value) {
  return SetSettingBoolTx(ctx, tx, setting::FeatureKey(flag), value);
}

bool RepoAccount::IsFeatureEnabled(const base::Context& ctx, std::string_view flag) {
  return GetSettingBool(ctx, setting::FeatureKey(flag));
}

// Only the mark changes, not the value, so no cached setting has to be forgotten. A key without a
// row is no error and creates none.
base::Result<> RepoAccount::SetSettingsDirty(const base::Context& ctx,
                                             std::span<const std::string> keys, bool dirty) {
  auto lock = WriteLock();
  return RunTx([&](const Db& tx) -> base::Result<> {
    for (const std::string& key : keys) {
      BX_TRY(tx.SetSettinDirty(ctx, SetSettinDirtyParams{dirty, key}));
    }
    return base::Ok();
  });
}

base::Result<> RepoAccount::SetFeatureDirty(const base::Context& ctx, std::string_view flag,
                                            bool dirty) {
  // An array of one gives the span something to point at; it outlives the call below.
  const std::string key[] = {setting::FeatureKey(flag)};
  return SetSettingsDirty(ctx, key, dirty);
}

// A missing cursor and an empty one read the same, which is why SetAccount can reset the pull by
// storing an empty text.
std::string RepoAccount::GetUpdateMediaCursor(const base::Context& ctx) {
  return GetSetting(ctx, setting::kRemoteMediaCursor).value_or("");
}

std::string RepoAccount::GetInitialMediaCursor(const base::Context& ctx) {
  return GetSetting(ctx, setting::kInitialRemoteMediaCursor).value_or("");
}

base::Result<> RepoAccount::SetUpdateMediaCursor(const base::Context& ctx,
                                                 std::string_view cursor) {
  auto lock = WriteLock();
  return RunTx(
      [&](const Db& tx) { return SetSettingTx(ctx, tx, setting::kRemoteMediaCursor, cursor); });
}

base::Result<> RepoAccount::SetInitialMediaCursor(const base::Context& ctx,
                                                  std::string_view cursor) {
  auto lock = WriteLock();
  return RunTx([&](const Db& tx) {
    return SetSettingTx(ctx, tx, setting::kInitialRemoteMediaCursor, cursor);
  });
}

}  // namespace brendolax::db
