// Refreshing the stored account, quota, feature settings and referral information from
// the service's records.
#include "core/account/account_service.h"
#include "core/base/format.h"

namespace brendolax::account {

// Fetching and storing the account record come first, and a failure of either ends the refresh
// with an error before the referrals are asked for. The referral step runs last, so its failure
// finds the new figures already stored.
base::Result<AccountRefresh> Service::FetchCurrentAccountInfo(const base::Context& ctx) const {
  api::Account record = BX_TRY(client_->AccountInfo(ctx));
  logger_.Info(base::Sprintf("Updating account infos, storage used: %d, available: %d",
                             record.quota.storage_used, record.quota.storage_available));
  // Neither the account id, the API key nor an encryption key is among these updates: those are
  // stored by a login through SetAccount.
  const db::AccountUpdates updates{
      .email = record.email,
      .first_name = record.first_name,
      .last_name = record.last_name,
      .support_token = record.support_token,
      .language = record.language,
      .storage_used_by_me = record.quota.storage_used_by_me,
      .storage_used = record.quota.storage_used,
      .storage_available = record.quota.storage_available,
      .feature_flags = record.feature_flags,
  };
  if (auto stored = repo_->SetAccountUpdates(ctx, updates); !stored) {
    return base::Errorf("could not update account info: %w", stored.error());
  }
  // The record is moved from only here, after the log line and the updates have read it; code
  // added below must use refresh.account.
  AccountRefresh refresh{std::move(record), std::nullopt};
  if (auto referrals = UpdateReferralSettings(ctx); !referrals) {
    refresh.referral_error = referrals.error();
  }
  return refresh;
}

// Shared by the refresh, which hands a failure back in its result, and by StoreLogin, which only
// logs it.
base::Result<> Service::UpdateReferralSettings(const base::Context& ctx) const {
  auto info = client_->GetReferrals(ctx);
  if (!info) return base::Errorf("could not get referral info: %w", info.error());
  if (auto stored = repo_->SetReferralSettings(ctx, info->code, info->share_url, info->bonus_bytes,
                                               info->total_bonus, info->redemptions);
      !stored) {
    return base::Errorf("could not update referral info: %w", stored.error());
  }
  return base::Ok();
}

}  // namespace brendolax::account
