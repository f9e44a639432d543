/*
 * Account calls pass an endpoint constant and, where there is one, a request record to the Call
 * template, which gives back the decoded reply or the error. Two work differently: the logout also
 * changes the state of the client itself, and the version query skips JSON decoding and returns
 * text.
 */
#include "core/api/api_client_calls.h"

namespace brendolax::api {

std::shared_ptr<ApiClient> NewApiClient(std::string base_url, std::string user_agent,
                                        base::Logger logger) {
  return std::make_shared<ApiClient>(std::move(base_url), std::move(user_agent), std::move(logger));
}

base::Result<KdfSettings> ApiClient::KdfParams(const base::Context& ctx, std::string email) const {
  return Call<KdfSettings>(ctx, endpoint::kKdfParams, {}, KdfRequest{std::move(email)});
}

base::Result<LoginResponse> ApiClient::Login(const base::Context& ctx,
                                             const LoginRequest& request) const {
  return Call<LoginResponse>(ctx, endpoint::kLogin, {}, request);
}

base::Result<LoginResponse> ApiClient::GetLoginInfo(const base::Context& ctx) const {
  return Call<LoginResponse>(ctx, endpoint::kGetLoginInfo);
}

base::Result<Account> ApiClient::AccountInfo(const base::Context& ctx) const {
  return Call<Account>(ctx, endpoint::kAccountInfo);
}

base::Result<Account> ApiClient::GetAccount(const base::Context& ctx) const {
  return AccountInfo(ctx);
}

base::Result<ReferralInfo> ApiClient::GetReferrals(const base::Context& ctx) const {
  return Call<ReferralInfo>(ctx, endpoint::kGetReferrals);
}

base::Result<> ApiClient::UpdateSettings(const base::Context& ctx,
                                         const ChangeFeatureSettingsRequest& request) const {
  return Call(ctx, endpoint::kUpdateSettings, {}, request);
}

base::Result<> ApiClient::Logout(const base::Context& ctx) {
  base::Result<> result = Call(ctx, endpoint::kLogout);
  // Comes after the call, so that the logout request still goes out with the key, and before the
  // return, so that a failed request drops it too.
  SetApiKey(std::nullopt);
  return result;
}

base::Result<> ApiClient::ResetAccount(const base::Context& ctx) const {
  return Call(ctx, endpoint::kResetAccount);
}

base::Result<std::string> ApiClient::ServerInfo(const base::Context& ctx) const {
  // Call would decode the reply as a record, so this goes to the REST client directly; the
  // endpoint's expected status still applies.
  return GetStringRequest(ctx, rest_, std::string(endpoint::kServerInfo.path),
                          endpoint::kServerInfo.status);
}

}  // namespace brendolax::api
