// The login operations, the one way a shell or the command line logs a user in: each
// refuses a second login, checks that the device is online, runs the account service's
// login, tries once more with the address lower-cased and trimmed when the service
// refuses the credentials, and turns every failure into a message for the user (a
// message key in the synchronous forms, a result with a key or a translated text in the
// asynchronous ones). A success stores the account and clears the core's note of a
// rejected key; it starts nothing and tells no observer.
#pragma once

#include <memory>
#include <string>

#include "core/account/account_records.h"
#include "core/app/components.h"
#include "core/app/operation_guard.h"
#include "core/app/runs.h"
#include "core/app/session.h"
#include "core/base/context.h"
#include "core/base/error.h"

namespace brendolax::facade {

struct LoginResult {
  bool success = false;
  std::string error;  // empty on success
};

// Told the stages of the first attempt ("shuffling", "login") and then the outcome.
class LoginCallback : public account::LoginObserver {
 public:
  virtual void Result(const LoginResult& result) = 0;
};

class LoginArea {
 public:
  LoginArea(const app::Components& components, app::Runs& runs, app::OperationGuard& guard,
            app::Session& session)
      : components_(components), runs_(runs), guard_(guard), session_(session) {}

  // LoginTOTP without a code, timed as "Login".
  base::Result<> Login(const std::string& email, const std::string& password);
  base::Result<> LoginTOTP(const std::string& email, const std::string& password,
                           const std::string& code);
  // Fails with a message key as its text; a cancellation of `ctx` comes back unchanged.
  base::Result<> LoginWithContext(const base::Context& ctx, const std::string& email,
                                  const std::string& password, const std::string& code);

  void LoginAsync(const base::Context& ctx, const std::string& email, const std::string& password,
                  std::shared_ptr<LoginCallback> callback);
  // The login runs on a thread of the core's task group (ended by the caller's context
  // or the core's Close); "already logged in" is told on the caller's thread.
  void LoginWithTOTPAsync(const base::Context& ctx, const std::string& email,
                          const std::string& password, const std::string& code,
                          std::shared_ptr<LoginCallback> callback);

 private:
  base::Result<> Attempt(const base::Context& ctx, const std::string& email,
                         const std::string& password, const std::string& code,
                         account::LoginObserver* observer);
  void AfterSuccess(const base::Context& ctx, const std::string& email);
  base::Result<> LoginBody(const base::Context& ctx, const std::string& email,
                           const std::string& password, const std::string& code);
  LoginResult AsyncLoginBody(const base::Context& ctx, const std::string& email,
                             const std::string& password, const std::string& code,
                             LoginCallback& callback);
  std::string Translate(std::string_view key) const;

  const app::Components& components_;
  app::Runs& runs_;
  app::OperationGuard& guard_;
  app::Session& session_;
};

}  // namespace brendolax::facade
