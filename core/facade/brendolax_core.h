// The facade of the core library: the one object a shell or the command line
// builds per process and reaches every service through. It owns the shared core
// and the areas and forwards to them; the operations here are its life:
// construction, close, logout, the development resets, session invalidation and
// the crash entry points.
//
// Every guarded operation logs "called <name>" at DEBUG, runs under the core's
// operation guard (a stop inside it is recorded, never ends the process) and
// ends with the invalidation step when the service rejected the stored key.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/core.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/platform/platform.h"

namespace brendolax::facade {

// The error of the development resets outside the local environment.
inline constexpr std::string_view kLocalTestingOnly = "this call is for local testing only";

// What RecordCrash logs at: eight above ERROR, so that no level filter drops
// it.
inline constexpr base::Level kLevelCrash = base::kLevelError + 8;

class BrendolaxCore {
 public:
  ~BrendolaxCore();  // Close
  BrendolaxCore(const BrendolaxCore&) = delete;
  BrendolaxCore& operator=(const BrendolaxCore&) = delete;

  // The shared core the areas work over.
  app::Core& core() const { return *core_; }

  // Ends the web service (at most 10 s), the cache worker, every run and every
  // thread of the areas, the log file and the library; returns the library's
  // error. The last call on a facade; a second call returns no error and does
  // nothing.
  base::Result<> Close();
  // Back to the login; while an account is stored also a fresh cache worker,
  // the sync ended, the crash context emptied and the account logged out (whose
  // error returns).
  base::Result<> Logout();
  // For the local development server only: the service's account reset, then
  // the local one.
  base::Result<> ResetAccount(const base::Context& ctx);
  // For the local development server only: empties the library of everything
  // synchronised, the watched folders included; the login stays.
  base::Result<> ResetAccountLocally(const base::Context& ctx);
  bool IsLoggedIn();

  // The service rejected the stored key (called on the request's thread).
  void SessionInvalidated() { core_->SessionInvalidated(); }
  void RegisterSessionInvalidatedObserver(
      std::shared_ptr<app::SessionInvalidatedObserver> observer) {
    core_->RegisterSessionInvalidatedObserver(std::move(observer));
  }

  // A crash the shell caught: recorded as an event and sent; never fails.
  base::Result<> ReportCrash(std::string_view message, std::string_view stack_trace);
  // A line the shell wants kept: logged at kLevelCrash, then the log file is
  // closed so the line reaches the disk (the next line opens it again).
  void RecordCrash(std::string_view message);

  // A login running on behalf of a screen: its context, cancelled by
  // CancelActiveLogin.
  void SetActiveLogin(base::CancellableContext login);
  void ClearActiveLogin();
  // Cancels the pending login request, when there is one.
  void CancelActiveLogin();

 private:
  friend base::Result<std::unique_ptr<BrendolaxCore>> NewBrendolaxCore(
      std::shared_ptr<platform::Platform>, app::CoreOptions);
  explicit BrendolaxCore(std::unique_ptr<app::Core> core) : core_(std::move(core)) {}

  // The stored environment is "LOCAL", else kLocalTestingOnly.
  base::Result<> RequireLocalEnvironment(const base::Context& ctx) const;

  std::unique_ptr<app::Core> core_;
  std::mutex login_mu_;  // guards login_
  std::optional<base::CancellableContext> login_;
};

// Builds the core over the host (its logger and leveler may come in `options`;
// absent, the core makes its own) and the facade over it. A component that
// cannot be built ends the construction with its error; what was built is
// closed again.
base::Result<std::unique_ptr<BrendolaxCore>> NewBrendolaxCore(
    std::shared_ptr<platform::Platform> host, app::CoreOptions options = {});

}  // namespace brendolax::facade
