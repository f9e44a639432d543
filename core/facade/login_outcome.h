// What a failed login tells the user. A refusal is classified by the status the service
// answered with, a failure without reply by its transport class, both as the REST
// client's error carries them: never by the error's text, which holds the e-mail
// address and the service's address with its port.
#pragma once

#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::facade {

inline constexpr std::string_view kLoginAlreadyLoggedIn = "login.already_logged_in";
inline constexpr std::string_view kLoginOffline = "common.offline";
inline constexpr std::string_view kLoginTotpRequired = "login.totp_required";
inline constexpr std::string_view kLoginRateLimit = "common.rate_limit";
inline constexpr std::string_view kLoginInvalidCredentials = "login.invalid_credentials";
inline constexpr std::string_view kLoginServerError = "common.generic_server_error";
inline constexpr std::string_view kServerTryAgainLater = "ServerTryAgainLater";
inline constexpr std::string_view kConnectionYouNeedInternet = "ConnectionYouNeedInternet";

enum class LoginFailure {
  kSecondFactorRequired,  // 403
  kRateLimited,           // 429
  kRefused,               // 401 or 400: worth a second attempt with the address normalised
  kServerFailed,          // 500 or 503
  kNoRoute,               // the host cannot be reached
  kConnectionRefused,     // nothing accepts connections there
  kNetworkUnreachable,    // no network to reach it by
  kOther,
};

LoginFailure ClassifyLoginFailure(const base::Error& err);

// True when the caller's context ended the login.
bool IsLoginCancelled(const base::Error& err);

// The message key of a first attempt's failure in the synchronous login; empty for
// kRefused, which tries again.
std::string_view SyncLoginKey(LoginFailure failure);

// The text lower-cased and trimmed, in every script.
std::string NormalizeEmail(std::string_view email);

}  // namespace brendolax::facade
