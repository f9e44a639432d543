/*
 * Feeds login errors through ClassifyLoginFailure and SyncLoginKey in one table, and checks
 * IsLoginCancelled and NormalizeEmail on their own. The HTTP and transport errors come from the
 * api constructors and pass through Wrapped, so the functions under test have to find the cause
 * beneath an outer message. The wrapping text, the URL and the response body hold misleading
 * status digits.
 */
#include "core/facade/login_outcome.h"

#include <gtest/gtest.h>

#include "core/api/rest_client_error.h"
#include "core/base/context.h"
#include "core/base/format.h"

namespace brendolax::facade {
namespace {

// The address and the port carry the digits of every status the old text search
// looked for.
constexpr std::string_view kLoginUrl = "http://127.0.0.1:40312/api/v1/account/login";

// As the account service wraps a refusal: its line names the typed address.
base::Error Wrapped(base::Error cause) {
  return base::Errorf("failed to log in %s: %w", "u403@x.de", cause);
}

TEST(LoginOutcomeTest, ClassifiesByStatusAndTransportNeverByText) {
  struct Case {
    const char* name;
    base::Error err;
    LoginFailure failure;
    std::string_view sync_key;
  };
  // The body names 500 and 429 whatever the code is, so a 400 matched by text would land in the
  // wrong class.
  const auto status = [](int code) {
    return Wrapped(api::NewRestClientError("POST", kLoginUrl, code, R"({"msg":"500 429"})"));
  };
  const auto transport = [](api::TransportFailure t) {
    return Wrapped(api::NewTransportError("POST", kLoginUrl, t, "connect failed"));
  };
  // A 404 shares its key with the 5xx rows but not their failure kind. The last row has telling
  // words yet carries neither a status nor a transport failure, so it must fall to kOther.
  const Case cases[] = {
      {"403", status(403), LoginFailure::kSecondFactorRequired, kLoginTotpRequired},
      {"429", status(429), LoginFailure::kRateLimited, kLoginRateLimit},
      {"401", status(401), LoginFailure::kRefused, ""},
      {"400", status(400), LoginFailure::kRefused, ""},
      {"500", status(500), LoginFailure::kServerFailed, kLoginServerError},
      {"503", status(503), LoginFailure::kServerFailed, kLoginServerError},
      {"404", status(404), LoginFailure::kOther, kLoginServerError},
      {"refused", transport(api::TransportFailure::kConnectionRefused),
       LoginFailure::kConnectionRefused, kLoginOffline},
      {"no route", transport(api::TransportFailure::kNoRouteToHost), LoginFailure::kNoRoute,
       kLoginOffline},
      {"unreachable", transport(api::TransportFailure::kNetworkUnreachable),
       LoginFailure::kNetworkUnreachable, kLoginOffline},
      {"timed out", transport(api::TransportFailure::kTimedOut), LoginFailure::kOther,
       kLoginServerError},
      {"text only", base::Error("unexpected status 403: no route to host"), LoginFailure::kOther,
       kLoginServerError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClassifyLoginFailure(c.err), c.failure);
    EXPECT_EQ(SyncLoginKey(c.failure), c.sync_key);
    // A timeout in particular must not pass for the caller's own cancellation.
    EXPECT_FALSE(IsLoginCancelled(c.err));
  }
}

TEST(LoginOutcomeTest, RecognisesTheCallersCancellation) {
  // Cancellation arrives in two forms, the plain context error and a transport failure of kind
  // kCancelled, and both must be seen through the wrapping.
  EXPECT_TRUE(IsLoginCancelled(Wrapped(base::ErrCanceled())));
  EXPECT_TRUE(IsLoginCancelled(Wrapped(api::NewTransportError(
      "POST", kLoginUrl, api::TransportFailure::kCancelled, "context canceled"))));
}

TEST(LoginOutcomeTest, NormalisedAddressesAreLowerCaseAndTrimmedInEveryScript) {
  EXPECT_EQ(NormalizeEmail(" Anna@Example.DE\n"), "anna@example.de");
  // U+00A0 and U+3000 are spaces outside ASCII, and Ä and Ö take two bytes each in UTF-8, so
  // trimming or lowering byte by byte would fail here.
  EXPECT_EQ(NormalizeEmail("\u00a0ÄSA@Ö.AT\u3000"), "äsa@ö.at");
  EXPECT_EQ(NormalizeEmail("ΣΟΦΊΑ@x.gr"), "σοφία@x.gr");
}

}  // namespace
}  // namespace brendolax::facade
