/*
 * Sorts the error of a failed login into a LoginFailure and gives the synchronous login its
 * message key. Callers ask IsLoginCancelled first, because the classification has no value for a
 * cancellation.
 */
#include "core/facade/login_outcome.h"

#include "core/api/rest_client_error.h"
#include "core/base/context.h"
#include "core/base/unicode_text.h"

namespace brendolax::facade {

LoginFailure ClassifyLoginFailure(const base::Error& err) {
  // An error that carries no REST client error has neither status nor transport class to go by.
  const auto* rest = err.As<api::RestClientError>();
  if (!rest) return LoginFailure::kOther;
  if (rest->Answered()) {
    switch (rest->status_code) {
      case 403:
        return LoginFailure::kSecondFactorRequired;
      case 429:
        return LoginFailure::kRateLimited;
      case 400:
      case 401:
        return LoginFailure::kRefused;
      case 500:
      case 503:
        return LoginFailure::kServerFailed;
      // A 404 or a 502, for example, ends here and becomes the server error key in the synchronous
      // login.
      default:
        return LoginFailure::kOther;
    }
  }
  switch (rest->transport) {
    case api::TransportFailure::kNoRouteToHost:
      return LoginFailure::kNoRoute;
    case api::TransportFailure::kConnectionRefused:
      return LoginFailure::kConnectionRefused;
    case api::TransportFailure::kNetworkUnreachable:
      return LoginFailure::kNetworkUnreachable;
    default:
      return LoginFailure::kOther;
  }
}

// A cancellation arrives either as the context's own error or as a REST client error with the
// cancelled transport class.
bool IsLoginCancelled(const base::Error& err) {
  if (err.Is(base::ErrCanceled())) return true;
  const auto* rest = err.As<api::RestClientError>();
  return rest && rest->transport == api::TransportFailure::kCancelled;
}

std::string_view SyncLoginKey(LoginFailure failure) {
  switch (failure) {
    case LoginFailure::kSecondFactorRequired:
      return kLoginTotpRequired;
    case LoginFailure::kRateLimited:
      return kLoginRateLimit;
    case LoginFailure::kRefused:
      return {};
    case LoginFailure::kNoRoute:
    case LoginFailure::kConnectionRefused:
    case LoginFailure::kNetworkUnreachable:
      return kLoginOffline;
    case LoginFailure::kServerFailed:
    case LoginFailure::kOther:
      break;
  }
  // The switch has no default, so a compiler that checks enum switches can report a value added
  // later.
  return kLoginServerError;
}

std::string NormalizeEmail(std::string_view email) {
  return std::string(base::TrimUnicodeSpace(base::ToLowerUnicode(email)));
}

}  // namespace brendolax::facade
