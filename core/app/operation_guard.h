// What every public operation of the core runs under: the crash handler's
// recovery, the session's invalidation step when it ends, and the preconditions
// it may check first.
#pragma once

#include <string_view>
#include <type_traits>
#include <utility>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/base/scope_exit.h"
#include "core/crash/crash_handler.h"
#include "core/utils/run/timing.h"

namespace brendolax::app {

// Error texts of the precondition checks.
inline constexpr std::string_view kRequiresLoggedIn = "requires logged in account";
inline constexpr std::string_view kRequiresOnline =
    "connection is offline, requires interent connection";

class OperationGuard {
 public:
  // Runs the body of a public operation: a stop inside it is recorded by the
  // crash handler (the operation then answers empty, or with an error saying it
  // stopped when it returns a Result); then, while an account is stored, the
  // invalidation step runs.
  template <class F>
  auto Guarded(F&& f) -> std::invoke_result_t<F> {
    crash::CrashHandler& crash = GuardCrashHandler();
    const base::ScopeExit at_end(
        [this, &crash] { crash.Protect([this] { AfterGuardedOperation(); }); });
    return crash.Protect(std::forward<F>(f));
  }
  // The same, the body also timed under `name`.
  template <class F>
  auto GuardedTimed(std::string_view name, F&& f) -> std::invoke_result_t<F> {
    return Guarded(
        [&] { return utils::MeasureDurationV(GuardLogger(), name, std::forward<F>(f)); });
  }

  virtual base::Result<> RequireLoggedIn() const = 0;
  virtual base::Result<> RequireOnline() const = 0;
  // Logs the error's text at ERROR.
  virtual void OnInternalError(const base::Error& err) const = 0;

 protected:
  ~OperationGuard() = default;

 private:
  virtual crash::CrashHandler& GuardCrashHandler() const = 0;
  virtual const base::Logger& GuardLogger() const = 0;
  // The invalidation step, unless the core has closed.
  virtual void AfterGuardedOperation() = 0;
};

}  // namespace brendolax::app
