// The login: key-derivation parameters, the pre keys, the login request, the opened
// reply, and the store of the account with its keys.
#include "core/account/account_service.h"
#include "core/account/secret_mask.h"
#include "core/api/environment.h"
#include "core/api/keys.h"
#include "core/base/format.h"
#include "core/crypto/base64.h"
#include "core/crypto/pre_keys.h"

namespace brendolax::account {

namespace {

// Lets Login report its stages without checking each time whether the caller gave an observer.
void Tell(LoginObserver* observer, std::string_view stage) {
  if (observer) observer->State(std::string(stage));
}

// Joins three sources: the identifiers, the names and the encryption keys come from the opened
// reply, the API key and language from the reply as sent, and the support token, quota and feature
// flags from the account record fetched afterwards. A missing API key becomes empty text.
db::AccountSettings SettingsOf(const api::DecryptedAccount& account,
                               const api::LoginResponse& reply, const api::Account& record) {
  return db::AccountSettings{
      .account_id = account.id.String(),
      .email = account.email,
      .first_name = account.first_name,
      .last_name = account.last_name,
      .support_token = record.support_token,
      .api_key = reply.api_key.value_or(""),
      .storage_used_by_me = record.quota.storage_used_by_me,
      .language = reply.language,
      .index_key = account.index_key,
      .default_collection_key = account.default_collection_key,
      .label_key = account.label_key,
      .main_key = account.main_key,
      .default_collection_id = account.default_collection_id.String(),
      .storage_used = record.quota.storage_used,
      .storage_available = record.quota.storage_available,
      .feature_flags = record.feature_flags,
  };
}

}  // namespace

base::Result<> Service::Login(const base::Context& ctx, const std::string& email,
                              const std::string& password, const std::string& second_factor,
                              LoginObserver* observer) const {
  // Both secrets pass through MaskSecret before they reach the logger, since a debug log may be
  // kept or shared.
  logger_.Debug("logging in", "password", MaskSecret(password), "secondFactor",
                MaskSecret(second_factor));
  auto kdf = client_->KdfParams(ctx, email);
  if (!kdf) return base::Errorf("could not get kdf params for %s: %w", email, kdf.error());
  Tell(observer, kLoginStageShuffling);
  // The iteration count comes from the service. A count that DerivePreKeys refuses, such as
  // 999,999, ends the login here, before a login request is sent.
  auto pre_keys = crypto::DerivePreKeys(email, password, kdf->iterations);
  if (!pre_keys)
    return base::Errorf("could not derive pre keys for %s: %w", email, pre_keys.error());
  // The request carries the derived auth token in Base64, not the password, which is used again
  // below to open the reply.
  const api::LoginRequest request{email, crypto::Base64Encode(pre_keys->auth_token), second_factor};
  Tell(observer, kLoginStageLogin);
  auto reply = client_->Login(ctx, request);
  if (!reply) return base::Errorf("invalid e-mail or password: %w", reply.error());
  // Up to and including this step neither the settings nor the client's key has been touched, so
  // the returns above have nothing to undo.
  auto account = api::DecryptAccountFromLoginResponse(*reply, password);
  if (!account) return base::Errorf("could not decrypt account infos: %w", account.error());

  // Nothing is stored unless the whole login is, so a failure from here on must not leave
  // the REST client with a key that no setting holds.
  const std::string previous_key = client_->GetApiKey();
  base::Result<> stored = StoreLogin(ctx, *reply, *account);
  if (!stored) client_->SetApiKey(previous_key);
  return stored;
}

base::Result<> Service::StoreLogin(const base::Context& ctx, const api::LoginResponse& reply,
                                   const api::DecryptedAccount& account) const {
  // The key must be set before AccountInfo, because that request has to carry it. Login puts the
  // previous key back if this function returns an error.
  client_->SetApiKey(reply.api_key.value_or(""));
  auto record = client_->AccountInfo(ctx);
  if (!record) return base::Errorf("could not get account info: %w", record.error());
  // The point of no return: before it an error leaves no trace in the settings, after it the
  // account is stored.
  if (auto set = repo_->SetAccount(ctx, SettingsOf(account, reply, *record)); !set) {
    return base::Errorf("could not set account: %w", set.error());
  }
  // From here on failures are only logged. Returning an error would make Login restore the old key
  // in the client while the settings already hold the new account.
  if (auto referrals = UpdateReferralSettings(ctx); !referrals) {
    logger_.Warn("could not update referral settings after login", "error", referrals.error());
  }
  // The environment is worked out from the address the client really used, so the setting follows
  // the service that accepted the login. For "PROD" the setting is left as it stands.
  const std::string env = api::GetEnvForBaseUrl(client_->GetBaseUrl());
  if (env != "PROD") {
    if (auto kept = repo_->SetSetting(ctx, kEnvironmentSetting, env); !kept) {
      logger_.Error("could not persist environment after login", "err", kept.error());
    }
  }
  return base::Ok();
}

}  // namespace brendolax::account
