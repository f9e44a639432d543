/*
 * Turns caught failures into event files and posts the waiting files to the endpoint. A failure
 * passes through TakeOver, which logs it, to a capture that builds a cleaned event, writes it,
 * tries to send the whole folder and runs the callback last. The folder is the only queue: a
 * sending attempt reads it afresh, so an undelivered event needs no bookkeeping in memory. One
 * lock guards the changeable settings and is held just long enough to copy them, while a second
 * one admits a single sender.
 */
#include "core/crash/crash_handler.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/base/stop.h"
#include "core/crash/crash_upload.h"
#include "core/crash/event_files.h"
#include "core/crash/uuid.h"
#include "core/logging/redact.h"
#include "core/utils/process/build_info.h"

namespace brendolax::crash {

namespace {

std::string RuntimeText() {
  const utils::BuildInfo info = utils::CurrentBuildInfo();
  return base::Sprintf("%s-%s: %s", info.operating_system, info.architecture,
                       info.toolchain_version);
}

// Cleaned of secrets first, so that a cut cannot hide a secret from the patterns; the
// cut counts bytes and may fall inside a character.
std::string CleanAndCut(std::string_view key, std::string_view text, size_t max_bytes) {
  std::string cleaned = logging::SanitizeLogValue(key, text);
  if (cleaned.size() > max_bytes) cleaned.resize(max_bytes);
  return cleaned;
}

}  // namespace

// Keeps a reference to the clock, not the clock itself, so the pointer in the settings must not be
// null and the clock must outlive the handler.
CrashHandler::CrashHandler(std::filesystem::path log_directory, std::string endpoint,
                           std::string app_version, std::string device,
                           CrashHandlerSettings settings)
    : logger_(std::move(settings.logger)),
      clock_(*settings.clock),
      send_timeout_(settings.send_timeout),
      log_directory_(std::move(log_directory)),
      app_version_(std::move(app_version)),
      device_(std::move(device)),
      runtime_(RuntimeText()),
      endpoint_(std::move(endpoint)),
      pool_failures_([this](std::exception_ptr failure) { Recover(std::move(failure)); }) {}

base::Result<std::unique_ptr<CrashHandler>> NewCrashHandler(std::filesystem::path log_directory,
                                                            std::string endpoint,
                                                            std::string app_version,
                                                            std::string device,
                                                            CrashHandlerSettings settings) {
  // Comes before the handler is made, so that a failure here leaves no pool hook installed. The
  // path is moved from only afterwards, since the error text still needs it.
  if (auto made = CreatePrivateDirectories(log_directory); !made) {
    return base::Errorf("could not create crash logs directory %s: %w", log_directory.string(),
                        made.error());
  }
  // The constructor is private and open to this friend, which std::make_unique is not. The handler
  // lives on the heap because its hook holds its address.
  std::unique_ptr<CrashHandler> handler(
      new CrashHandler(std::move(log_directory), std::move(endpoint), std::move(app_version),
                       std::move(device), std::move(settings)));
  (void)handler->TrySendingCrashReports();
  return handler;
}

void CrashHandler::SetContext(std::string key, std::string value) {
  std::unique_lock lock(mu_);
  context_[std::move(key)] = std::move(value);
}

void CrashHandler::ClearContext() {
  std::unique_lock lock(mu_);
  context_.clear();
}

void CrashHandler::SetEndpoint(std::string endpoint) {
  std::unique_lock lock(mu_);
  endpoint_ = std::move(endpoint);
}

void CrashHandler::SetOnCrash(std::function<void()> on_crash) {
  std::unique_lock lock(mu_);
  on_crash_ = std::move(on_crash);
}

// Atomic, so no lock is needed. An attempt reads the flag once near its start, and switching it
// off later does not stop that attempt.
void CrashHandler::SetSendCrashLogs(bool on) { send_crash_logs_ = on; }

void CrashHandler::CaptureCrashWithTrace(std::string_view message, std::string_view stack_trace) {
  try {
    Capture(message, stack_trace);
  } catch (...) {
    RunOnCrash();
    throw;
  }
  RunOnCrash();
}

void CrashHandler::Capture(std::string_view message, std::string_view stack_trace) {
  logger_.Debug(base::Sprintf("capturing error: %s", message));
  // The event must be on disk before the attempt below, which sends only what it reads from the
  // folder. If writing fails, this event is lost to sending, but older files still get their
  // chance.
  if (auto persisted = PersistCrashLog(NewEvent(message, stack_trace)); !persisted) {
    logger_.Error(persisted.error().Message());
  }
  if (auto sent = TrySendingCrashReports(); !sent) {
    logger_.Debug(base::Sprintf("failed delivering crash logs: %s", sent.error().Message()));
  }
}

CrashEvent CrashHandler::NewEvent(std::string_view message, std::string_view stack_trace) const {
  auto id = NewRandomUuid();
  // Without an id nothing is written: the stop leaves Capture as an exception, and
  // CaptureCrashWithTrace runs the callback before passing it on.
  if (!id) base::StopProgram(id.error().Message());
  CrashEvent event{
      .id = std::move(*id),
      .timestamp = clock_.Now(),
      .app_version = app_version_,
      .device = device_,
      .runtime = runtime_,
      .message = CleanAndCut("message", message, kMaxMessageBytes),
      .stack_trace = CleanAndCut("stack_trace", stack_trace, kMaxStackTraceBytes),
  };
  std::shared_lock lock(mu_);
  for (const auto& [key, value] : context_) {
    // The key matters as well as the text: a value under "password" becomes "redacted" whatever it
    // holds.
    event.context[key] = logging::SanitizeLogValue(key, value);
  }
  return event;
}

void CrashHandler::RunOnCrash() const {
  // Called on a copy after the lock is released, so the callback may itself use the setters
  // without a deadlock.
  std::function<void()> on_crash;
  {
    std::shared_lock lock(mu_);
    on_crash = on_crash_;
  }
  if (on_crash) on_crash();
}

base::Result<> CrashHandler::PersistCrashLog(const CrashEvent& event) {
  return WriteEventFile(log_directory_, event);
}

base::Result<> CrashHandler::TrySendingCrashReports() {
  // Held until the function returns, so two attempts never send the same files at once. A capture
  // that finds it taken does not wait, and its event stays for a later attempt.
  std::unique_lock sending(send_mu_, std::try_to_lock);
  if (!sending) {
    logger_.Debug("crash reports already being sent, skipping");
    return base::Ok();
  }
  if (!send_crash_logs_) {
    logger_.Debug("not sending crash logs due to config");
    return base::Ok();
  }
  std::string endpoint;
  {
    std::shared_lock lock(mu_);
    // Copied, so that setters need not wait for the network exchange.
    endpoint = endpoint_;
  }
  if (endpoint.empty()) {
    logger_.Debug("not sending crash logs due to missing endpoint");
    return base::Ok();
  }

  std::vector<PendingEvent> pending = ReadPendingEvents(log_directory_);
  if (pending.empty()) return base::Ok();
  // Oldest capture first, whatever the file names say. Events with equal times keep the order in
  // which they were read.
  std::ranges::stable_sort(pending, {}, [](const PendingEvent& p) { return p.event.timestamp; });
  std::vector<CrashEvent> events;
  events.reserve(pending.size());
  for (const PendingEvent& p : pending) events.push_back(p.event);

  logger_.Debug(base::Sprintf("trying to send crash logs: POST %s", endpoint), "count",
                events.size());
  // Returns early on failure, so the loop below deletes files only after a successful answer. It
  // goes through the list read above, and a file added meanwhile is left alone.
  BX_TRY(PostCrashReports(endpoint, EncodeCrashEventsRequest(events), send_timeout_));

  for (const PendingEvent& p : pending) {
    logger_.Debug(base::Sprintf("cleanup crashlog at %s", p.path.string()));
    std::error_code ignored;
    // A file that cannot be removed does not fail the attempt. It stays pending and is sent again
    // under the same id.
    std::filesystem::remove(p.path, ignored);
  }
  return base::Ok();
}

void CrashHandler::Clear() { RemoveAllEntries(log_directory_); }

bool CrashHandler::Recover(std::exception_ptr failure) {
  if (!failure) return false;
  (void)TakeOver(std::move(failure));
  return true;
}

// Logs before capturing, because the callback at the end of a capture may close the log. The
// returned text goes into Protect's error, as in "operation stopped: panic: boom".
std::string CrashHandler::TakeOver(std::exception_ptr failure) {
  const base::CaughtFailure caught = base::DescribeFailure(std::move(failure));
  const std::string text = base::Sprintf("panic: %s", caught.message);
  logger_.Error("recovering from panic", "err", text);
  logger_.Error(caught.stack);
  CaptureCrashWithTrace(text, caught.stack);
  return text;
}

}  // namespace brendolax::crash
