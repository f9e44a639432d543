/*
 * Logs a user in through the account service, in a synchronous form that ends in LoginBody and an
 * asynchronous one that runs AsyncLoginBody on a thread of the task group and tells a callback.
 * Both bodies run inside the operation guard and share Attempt and AfterSuccess. Each sends the
 * address as typed first and its normalised form only after a refusal.
 */
#include "core/facade/login_area.h"

#include <utility>

#include "core/db/repo/setting_keys.h"
#include "core/facade/login_outcome.h"
#include "core/utils/run/timing.h"

namespace brendolax::facade {
namespace {

// Shows the length of a secret in the log but none of its characters: "abc" gives "***", and an
// empty code gives an empty text.
std::string Stars(const std::string& secret) { return std::string(secret.size(), '*'); }

base::Error KeyError(std::string_view key) { return base::Error(std::string(key)); }

}  // namespace

// A login through here is timed twice, as "Login" around the whole and as "LoginTOTP" inside
// LoginWithContext.
base::Result<> LoginArea::Login(const std::string& email, const std::string& password) {
  return utils::MeasureDurationE(components_.logger(), "Login",
                                 [&] { return LoginTOTP(email, password, ""); });
}

base::Result<> LoginArea::LoginTOTP(const std::string& email, const std::string& password,
                                    const std::string& code) {
  // The cancel function stays inside this call, so a caller who wants to stop a login has to use
  // LoginWithContext.
  const base::CancellableContext login = base::WithCancel(base::Context::Background());
  return LoginWithContext(login.ctx, email, password, code);
}

// `observer` may be null: the synchronous form and both second attempts pass none.
base::Result<> LoginArea::Attempt(const base::Context& ctx, const std::string& email,
                                  const std::string& password, const std::string& code,
                                  account::LoginObserver* observer) {
  return components_.account().Login(ctx, email, password, code, observer);
}

// Called after whichever attempt succeeded, with the address as typed, even when the service
// accepted the normalised one.
void LoginArea::AfterSuccess(const base::Context& ctx, const std::string& email) {
  // Before the operation's guard runs: it would log a stored account out on seeing it.
  session_.ClearSessionInvalidated();
  // An account id that cannot be read is logged as empty and does not turn the success into a
  // failure.
  const std::string account_id =
      components_.repo()->GetSetting(ctx, db::setting::kAccountId).value_or("");
  components_.logger().Info("logged in", "username", email, "accountId", account_id);
}

base::Result<> LoginArea::LoginWithContext(const base::Context& ctx, const std::string& email,
                                           const std::string& password, const std::string& code) {
  components_.logger().Debug("called login", "username", email, "password", Stars(password), "totp",
                             Stars(code));
  return guard_.Guarded([&] {
    return utils::MeasureDurationE(components_.logger(), "LoginTOTP",
                                   [&] { return LoginBody(ctx, email, password, code); });
  });
}

base::Result<> LoginArea::LoginBody(const base::Context& ctx, const std::string& email,
                                    const std::string& password, const std::string& code) {
  // Comes before the online check, so a second login gets this key even on an offline device.
  if (components_.repo()->IsLoggedIn(ctx)) return KeyError(kLoginAlreadyLoggedIn);
  if (!guard_.RequireOnline()) {
    components_.logger().Error("core is offline");
    return KeyError(kLoginOffline);
  }
  components_.logger().Debug("logging in", "username", email);
  auto first = Attempt(ctx, email, password, code, nullptr);
  if (first) {
    AfterSuccess(ctx, email);
    return base::Ok();
  }
  // Has to come before the classification, which files a cancellation under kOther; the caller
  // would then get the server error key instead of the cancellation.
  if (IsLoginCancelled(first.error())) return first.error();
  components_.logger().Error("invalid login", "err", first.error());
  const std::string_view key = SyncLoginKey(ClassifyLoginFailure(first.error()));
  // Only kRefused has an empty key and goes on to the second attempt. A 401 continues below, while
  // a 429 returns "common.rate_limit" after one request.
  if (!key.empty()) return KeyError(key);

  // Made even when normalising changes nothing, so a wrong password costs two attempts.
  auto second = Attempt(ctx, NormalizeEmail(email), password, code, nullptr);
  if (second) {
    AfterSuccess(ctx, email);
    return base::Ok();
  }
  if (IsLoginCancelled(second.error())) return second.error();
  // The service may ask for the second factor only now, once it recognises the normalised address.
  if (ClassifyLoginFailure(second.error()) == LoginFailure::kSecondFactorRequired) {
    return KeyError(kLoginTotpRequired);
  }
  return KeyError(kLoginInvalidCredentials);
}

void LoginArea::LoginAsync(const base::Context& ctx, const std::string& email,
                           const std::string& password, std::shared_ptr<LoginCallback> callback) {
  LoginWithTOTPAsync(ctx, email, password, "", std::move(callback));
}

void LoginArea::LoginWithTOTPAsync(const base::Context& ctx, const std::string& email,
                                   const std::string& password, const std::string& code,
                                   std::shared_ptr<LoginCallback> callback) {
  components_.logger().Debug("called login", "username", email, "password", Stars(password), "2fa",
                             Stars(code));
  // Answered before a thread is started, so the callback can be told before this call returns and
  // must be ready by then.
  if (components_.repo()->IsLoggedIn(ctx)) {
    components_.logger().Error("already logged in");
    callback->Result({.success = false, .error = std::string(kLoginAlreadyLoggedIn)});
    return;
  }
  // The texts and the context are captured by value because the caller's references may end before
  // the thread does. `this` is a plain pointer, so the area must outlive the task; the callback is
  // kept alive by its shared pointer.
  runs_.threads().Go([this, ctx, email, password, code,
                      callback = std::move(callback)](const base::Context& group) {
    // Ended by the caller's context, or by the core's Close.
    const base::CancellableContext login = base::WithCancel(ctx);
    // Joins the two ways to end: `login` derives from the caller's context, and the end of the
    // group's context calls its cancel. `closing` is named so that it lives until the outcome has
    // been told.
    const auto closing = group.OnDone(login.cancel);
    LoginResult result =
        guard_.Guarded([&] { return AsyncLoginBody(login.ctx, email, password, code, *callback); });
    // A stop inside the body left no outcome; the screen still needs one.
    if (!result.success && result.error.empty()) result.error = Translate(kServerTryAgainLater);
    // Told after the guard has finished and on the task's thread, not the caller's.
    callback->Result(result);
  });
}

LoginResult LoginArea::AsyncLoginBody(const base::Context& ctx, const std::string& email,
                                      const std::string& password, const std::string& code,
                                      LoginCallback& callback) {
  // Passes on the guard's own message, where the synchronous form replaces it with kLoginOffline.
  if (auto online = guard_.RequireOnline(); !online) {
    return {.success = false, .error = online.error().Message()};
  }
  components_.logger().Debug("logging in", "username", email);
  auto first = Attempt(ctx, email, password, code, &callback);
  if (first) {
    AfterSuccess(ctx, email);
    return {.success = true};
  }
  // Cancelled by the screen or by Close: no failure to log.
  if (IsLoginCancelled(first.error())) return {.success = false, .error = first.error().Message()};
  // Only kRefused leaves the switch and reaches the second attempt. A 429, a refused connection
  // and an unreachable network have no case of their own, so they take the default and its
  // "unexpected" log line. A 403 gives the bare key, the other failures a translated text.
  switch (ClassifyLoginFailure(first.error())) {
    case LoginFailure::kSecondFactorRequired:
      components_.logger().Error("invalid login", "err", first.error());
      return {.success = false, .error = std::string(kLoginTotpRequired)};
    case LoginFailure::kRefused:
      components_.logger().Error("invalid login", "err", first.error());
      break;
    case LoginFailure::kServerFailed:
      components_.logger().Error("invalid login", "err", first.error());
      return {.success = false, .error = Translate(kServerTryAgainLater)};
    case LoginFailure::kNoRoute:
      components_.logger().Error("invalid login", "err", first.error());
      return {.success = false, .error = Translate(kConnectionYouNeedInternet)};
    default:
      components_.logger().Error("unexpected login error", "err", first.error());
      return {.success = false, .error = Translate(kServerTryAgainLater)};
  }
  // Without the callback as observer, so the screen does not see the stages start over.
  if (Attempt(ctx, NormalizeEmail(email), password, code, nullptr)) {
    AfterSuccess(ctx, email);
    return {.success = true};
  }
  return {.success = false, .error = Translate(kLoginInvalidCredentials)};
}

std::string LoginArea::Translate(std::string_view key) const {
  return components_.translations().GetTranslation(key);
}

}  // namespace brendolax::facade
