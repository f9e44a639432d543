// The crash handler: takes over failures caught at the boundaries of threads, public
// operations and observer calls, records each as an event file, and sends every pending
// event to the service's crash endpoint in one request on the capturing thread. Events
// that cannot be delivered stay on disk and go with the next attempt; one leaves the
// folder only after a 2xx answer to a request that carried it.
//
// While a handler lives, failures that leave worker-pool tasks come to it too (the
// handler made last takes them).
//
// An event carries the version, device and runtime texts, the message, the stack trace
// and the context entries, each cleaned of secrets the way log values are, since a
// stop's text may quote a header or a share link.
#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/base/clock.h"
#include "core/base/error.h"
#include "core/base/format.h"
#include "core/base/log.h"
#include "core/crash/crash_event.h"
#include "core/utils/run/recover.h"
#include "core/worker/task_failure.h"

namespace brendolax::crash {

struct CrashHandlerSettings {
  base::Logger logger = base::DefaultLogger();
  base::Clock* clock = &base::SystemClock();
  // For the whole exchange with the endpoint; a capture may block this long.
  base::Duration send_timeout = std::chrono::seconds(2);
};

class CrashHandler {
 public:
  CrashHandler(const CrashHandler&) = delete;
  CrashHandler& operator=(const CrashHandler&) = delete;

  const std::string& AppVersion() const { return app_version_; }
  const std::string& Device() const { return device_; }
  // "<os>-<architecture>: <toolchain version>" of the build.
  const std::string& Runtime() const { return runtime_; }

  // Context entries are copied into every event.
  void SetContext(std::string key, std::string value);
  void ClearContext();
  // An empty endpoint keeps events on disk without sending them.
  void SetEndpoint(std::string endpoint);
  // Runs at the end of every capture, however it ends (the facade closes the log file
  // so that its last lines reach the disk).
  void SetOnCrash(std::function<void()> on_crash);
  // Off keeps events on disk without sending them.
  void SetSendCrashLogs(bool on);

  // Records one event (message and stack trace cut to their limits) and tries to send.
  void CaptureCrashWithTrace(std::string_view message, std::string_view stack_trace);
  // Writes one event file.
  base::Result<> PersistCrashLog(const CrashEvent& event);
  // One sending attempt of every pending event; skipped (successfully) while another
  // thread sends, while sending is off or without an endpoint.
  base::Result<> TrySendingCrashReports();
  // Deletes every entry of the folder, ignoring failures.
  void Clear();

  // The last step of a boundary: takes over a failure caught there (a Stop with the
  // stack where it was thrown, any other exception with the stack here), logs it,
  // captures it as "panic: <text>" and sends. False when there was none (nullptr).
  bool Recover(std::exception_ptr failure);

  // Runs `f` as a protected boundary whose failures go to Recover. A function with a
  // Result then answers with an error saying that it stopped (its cause is
  // utils::ErrStopped(), as with RecoverFunction), so a stopped operation never reports
  // success; any other function returns its empty value.
  template <class F>
  auto Protect(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    try {
      return std::forward<F>(f)();
    } catch (...) {
      const std::string what = TakeOver(std::current_exception());
      if constexpr (utils::detail::IsResult<R>::value) {
        return base::Error::Wrap(base::Sprintf("operation stopped: %s", what), utils::ErrStopped());
      } else if constexpr (!std::is_void_v<R>) {
        return R{};
      }
    }
  }

 private:
  friend base::Result<std::unique_ptr<CrashHandler>> NewCrashHandler(std::filesystem::path,
                                                                     std::string, std::string,
                                                                     std::string,
                                                                     CrashHandlerSettings);
  CrashHandler(std::filesystem::path log_directory, std::string endpoint, std::string app_version,
               std::string device, CrashHandlerSettings settings);

  void Capture(std::string_view message, std::string_view stack_trace);
  CrashEvent NewEvent(std::string_view message, std::string_view stack_trace) const;
  // Logs and captures a failure; returns its text.
  std::string TakeOver(std::exception_ptr failure);
  void RunOnCrash() const;

  const base::Logger logger_;
  base::Clock& clock_;
  const base::Duration send_timeout_;
  const std::filesystem::path log_directory_;
  const std::string app_version_;
  const std::string device_;
  const std::string runtime_;

  mutable std::shared_mutex mu_;  // guards context_, endpoint_ and on_crash_
  std::map<std::string, std::string> context_;
  std::string endpoint_;
  std::function<void()> on_crash_;

  std::mutex send_mu_;  // held by the one sender, only ever taken without waiting
  std::atomic<bool> send_crash_logs_{true};

  // Last, so that it is installed once everything it uses is made, and uninstalled
  // (waiting for a report in progress) before any of that goes.
  const worker::TaskFailureHook pool_failures_;
};

// Creates the folder (0700, with its parents) and a handler with an empty context and
// sending on, then makes one sending attempt at once, ignoring its result.
base::Result<std::unique_ptr<CrashHandler>> NewCrashHandler(std::filesystem::path log_directory,
                                                            std::string endpoint,
                                                            std::string app_version,
                                                            std::string device,
                                                            CrashHandlerSettings settings = {});

}  // namespace brendolax::crash
