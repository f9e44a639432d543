/*
 * Plays the account side of the service for one test account with a single session at a time. Key
 * derivation settings and login are open to a caller without a session; the account record, the
 * referrals and logout first go through InSession. Login and Logout are the handlers that change
 * the session, held in `state.login`, while the account's own data is only read.
 */
#include "core/api/testing/fake_login_endpoints.h"

#include "core/api/endpoints.h"
#include "core/api/testing/fake_paging.h"
#include "core/api/testing/stateful_fake.h"
#include "core/crypto/base64.h"

namespace brendolax::api::testing {

namespace {

FakeReply Unauthorized() { return ErrorReply(401, "unauthorized"); }

bool InSession(const FakeState& state, const RecordedRequest& request) {
  // Both parts must hold. Login replaces the stored key, so the key of an earlier numbered session
  // stops matching once a new one starts.
  return state.login.in_session && request.Header("X-API-KEY") == state.login.api_key;
}

FakeReply Kdf(FakeState& state, const RecordedRequest& request) {
  auto body = DecodeBody<KdfRequest>(request);
  if (!body) return ErrorReply(400, body.error().Message());
  // Every address gets parameters, so that an answer tells nobody who has an account.
  KdfSettings settings{std::string(kKdfAlgorithm),
                       state.login.kdf_iterations.value_or(state.account.iterations)};
  return JsonReply(200, WireJson(settings));
}

FakeReply Login(FakeState& state, const RecordedRequest& request) {
  auto body = DecodeBody<LoginRequest>(request);
  if (!body) return ErrorReply(400, body.error().Message());
  const TestAccount& account = state.account;
  // The address, the token in its Base64 form and the second factor must all match. Any mismatch
  // gets the same 401 and leaves a running session as it was.
  if (body->email != account.email ||
      body->auth_token != crypto::Base64Encode(account.auth_token) ||
      body->second_factor != state.login.second_factor) {
    return Unauthorized();
  }
  // Raised before the key is built, so each key is new: when the count goes from 1 to 2, the key
  // becomes "fake-api-key-2".
  ++state.login.sessions;
  state.login.in_session = true;
  state.login.api_key =
      state.login.omit_api_key ? "" : "fake-api-key-" + std::to_string(state.login.sessions);
  LoginResponse reply;
  reply.id = account.id;
  reply.first_name = account.first_name;
  reply.last_name = account.last_name;
  reply.email = account.email;
  reply.wrapped_main_key = account.wrapped_main_key;
  reply.default_collection = account.default_collection_id;
  reply.wrapped_default_collection_key = account.wrapped_default_collection_key;
  reply.language = state.login.language;
  // With `omit_api_key` set the member is left unset in the reply, though the session has started.
  if (!state.login.omit_api_key) reply.api_key = state.login.api_key;
  reply.kdf_settings = KdfSettings{std::string(kKdfAlgorithm), account.iterations};
  return JsonReply(200, WireJson(reply));
}

FakeReply AccountRecord(FakeState& state, const RecordedRequest& request) {
  if (!InSession(state, request)) return Unauthorized();
  Account record;
  record.id = state.account.id;
  record.first_name = state.account.first_name;
  record.last_name = state.account.last_name;
  record.language = state.login.language;
  record.email = state.account.email;
  record.support_token = state.login.support_token;
  record.quota = state.login.quota;
  record.wrapped_default_collection_key = state.account.wrapped_default_collection_key;
  record.feature_flags = state.login.feature_flags;
  return JsonReply(200, WireJson(record));
}

FakeReply Referrals(FakeState& state, const RecordedRequest& request) {
  if (!InSession(state, request)) return Unauthorized();
  return JsonReply(200, WireJson(state.login.referrals));
}

FakeReply Logout(FakeState& state, const RecordedRequest& request) {
  // Ending a session takes the session's own key, so a second logout with the same key is answered
  // 401.
  if (!InSession(state, request)) return Unauthorized();
  state.login.in_session = false;
  state.login.api_key.clear();
  return FakeReply{204, ""};
}

}  // namespace

void InstallLoginEndpoints(StatefulFake& fake) {
  fake.Route(endpoint::kKdfParams, Kdf);
  fake.Route(endpoint::kLogin, Login);
  fake.Route(endpoint::kAccountInfo, AccountRecord);
  fake.Route(endpoint::kGetReferrals, Referrals);
  fake.Route(endpoint::kLogout, Logout);
}

}  // namespace brendolax::api::testing
