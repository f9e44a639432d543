// The application object: one per command run. It turns the persistent flags into the process's
// logger, the desktop platform and the facade, and gives the commands their output operations.
// Destroying it closes the facade.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/console.h"
#include "cli/invocation.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/format.h"
#include "core/facade/brendolax_core.h"
#include "core/platform/desktop/desktop_platform.h"

namespace brendolax::cli {

inline constexpr std::string_view kLoginRequired =
    "you must be logged in, please run brendolax-cli login";

// What a command does with the service. Only one that works with it or reports it asks at start
// whether it answers, for at most kConnectivityTimeout: a command that needs no service is never
// held by a service that is slow or silent.
enum class ServiceUse {
  // Asked; when it answers the core goes online, which starts the background sync and uploads of
  // media waiting.
  kNeeded,
  // Asked for the report alone: nothing starts in the background.
  kReported,
  kNotNeeded,
};

class App {
 public:
  // Builds the logger, the platform and the facade over the data directory. When one of them cannot
  // be built, the error is printed and CommandExit{1} thrown.
  static std::unique_ptr<App> New(const Invocation& run, ServiceUse use = ServiceUse::kNeeded);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Unless quiet: the text and a line break on standard output.
  void Info(std::string_view text) const;
  template <class... Args>
  void InfoF(LiteralFormat format, const Args&... args) const {
    Info(base::Sprintf(format.text, args...));
  }
  // Whatever quiet says: "❌ ", the text and a line break on standard error.
  void Error(std::string_view text) const { run_.console.ErrorLine(text); }
  template <class... Args>
  void ErrorF(LiteralFormat format, const Args&... args) const {
    Error(base::Sprintf(format.text, args...));
  }
  // Closes the facade, prints the error as Error does and ends the run with status 1.
  [[noreturn]] void FatalError(const base::Error& err);
  bool IsQuiet() const { return run_.flags.quiet; }
  // A fatal error pointing to login while nobody is logged in.
  void RequireLoggedIn();
  // A fatal error naming the service's address while the service did not answer at start: a
  // command that cannot work without it ends after that one time-out.
  void RequireService();
  bool ServiceAnswered() const { return server_.online; }
  // "cannot reach the service at <address>: <why>", from the last answer of Server.
  base::Error Unreachable() const;
  // Asks the service afresh, for at most kConnectivityTimeout; Server gives the answer.
  void AskService();
  // The text of a message key the core failed with, in the user's language; any other error's
  // text as it is.
  std::string Translated(const base::Error& err);
  // When the latest sync or upload run of this process ended on an error (the service stopped
  // answering, a step of the sync failed), "sync with the service failed: <error>" on standard
  // error; whether it did.
  bool ReportSyncFailure();
  // Closes the facade and ends the run with `status`.
  [[noreturn]] void End(int status);
  // The command's token: nothing cancels it.
  const base::Context& Context() const { return ctx_; }

  // The service's answer to the probe made at start (offline without a version when the command
  // needs no service): commands that report it print this one rather than ask again, which
  // offline would cost a second time-out.
  const facade::ServerInfo& Server() const { return server_; }

  facade::BrendolaxCore& Core() { return *core_; }
  platform::DesktopPlatform& Platform() { return *platform_; }
  const std::string& DataDir() const { return run_.flags.directory; }
  const Invocation& Run() const { return run_; }
  const Console& Out() const { return run_.console; }

  // Closes the facade now; later calls and the destructor do nothing.
  base::Result<> Close();

 private:
  explicit App(const Invocation& run) : run_(run) {}
  // The steps of New after the platform: the facade and what it is told at start.
  base::Result<> Open(const std::shared_ptr<logging::DefaultLeveler>& leveler,
                      const base::Logger& logger, ServiceUse use);

  const Invocation& run_;
  base::Context ctx_ = base::Context::Background();
  std::shared_ptr<platform::DesktopPlatform> platform_;
  std::unique_ptr<facade::BrendolaxCore> core_;
  facade::ServerInfo server_;
};

}  // namespace brendolax::cli
