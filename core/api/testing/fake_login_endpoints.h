// The account endpoints of the stateful fake: the key-derivation parameters, the login
// that checks the auth token against the test account's, the account record, the
// referral record and the logout.
//
// A login with the account's e-mail address and auth token (and, when the fake asks for
// one, its second factor) hands out a new API key and the account's sealed keys; any
// other login is answered 401. The account, referral and logout endpoints answer 401
// unless the request carries the key of the current session; a logout ends it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/api/account_records.h"

namespace brendolax::api::testing {

class StatefulFake;

struct FakeLogin {
  // Asked for with the password when not empty.
  std::string second_factor;
  // What the key-derivation request answers in place of the account's count.
  std::optional<uint64_t> kdf_iterations;
  // The login reply carries no API key (the session then has the empty key).
  bool omit_api_key = false;
  // The current session and its key (empty without one, or when the reply omitted it).
  bool in_session = false;
  std::string api_key;
  // Sessions started so far, so that every login hands out another key.
  int sessions = 0;

  // What the account record and the referral record hold besides the test account.
  std::string language = "de-DE";
  std::string support_token = "support-token-7";
  Quota quota{.storage_used = 1'234'567,
              .storage_available = 10'737'418'240,
              .storage_used_by_me = 1'000'000};
  std::map<std::string, bool> feature_flags = {
      {"showGpsMap", true}, {"faceRecognition", false}, {"faceSync", true}};
  ReferralInfo referrals{.code = "TESTA7",
                         .share_url = "https://example.org/r/TESTA7",
                         .total_bonus = 2'147'483'648,
                         .bonus_bytes = 1'073'741'824};
};

void InstallLoginEndpoints(StatefulFake& fake);

}  // namespace brendolax::api::testing
