/*
 * Starts a command's run in a fixed order: logger, platform, facade, the settings and folders
 * these need, and only then the question to the service. A step that fails hands its error back to
 * New, which ends the run through FatalError. FatalError and End both close the facade and throw
 * CommandExit, so the status reaches the caller as an exception and destructors still run. The
 * service's answer is kept in server_, which RequireService and Unreachable read without asking
 * again.
 */
#include "cli/app.h"

#include <optional>

#include "cli/console_observers.h"
#include "cli/doctor_collectors.h"
#include "core/base/stop.h"
#include "core/base/text_handler.h"
#include "core/logging/clean_text_handler.h"
#include "core/ml/ocr/desktop_ocr_runner.h"
#include "core/utils/process/directory_lock.h"

namespace brendolax::cli {

namespace {

constexpr std::string_view kOfflinePrefix = "offline (";

}  // namespace

std::unique_ptr<App> App::New(const Invocation& run, ServiceUse use) {
  // The log handler and the core share this one leveler, so a level set on it through either holds
  // for both.
  auto leveler = logging::NewDefaultLeveler(LogLevelFromFlag(run.flags.loglevel));
  const base::Logger logger(
      logging::NewCleanTextHandler(base::FdLineWriter(run.console.out), leveler));
  base::SetDefaultLogger(logger);

  // Made before the steps that can fail, so that FatalError has an App to print with. It keeps a
  // reference to run, which must outlive it.
  std::unique_ptr<App> app(new App(run));
  base::Result<> opened;
  try {
    app->platform_ = platform::NewDesktopPlatform("cli", run.flags.directory, logger, true);
    opened = app->Open(leveler, logger, use);
  } catch (const base::Stop& stop) {
    // A Stop thrown while building takes the same way out as a returned error.
    opened = base::Error(stop.what());
  }
  if (!opened && opened.error().Is(utils::ErrDirectoryInUse())) {
    // Two runs on one library would send files twice and undo each other's states.
    app->FatalError(base::Errorf(
        "another brendolax-cli is using the data directory %s: wait for it to end, or name "
        "another one with --directory",
        run.flags.directory));
  }
  if (!opened) app->FatalError(opened.error());
  return app;
}

base::Result<> App::Open(const std::shared_ptr<logging::DefaultLeveler>& leveler,
                         const base::Logger& logger, ServiceUse use) {
  auto ocr = ml::NewDesktopOcrRunner(logger);
  if (ocr) {
    // Text recognition is optional: without a runner the start goes on. An error reading exactly
    // "not available" is passed over in silence, any other is logged.
    platform_->OcrRunner = std::move(*ocr);
  } else if (ocr.error().Message() != "not available") {
    logger.Error("Could not create OCR runner", "err", ocr.error().Message());
  }

  auto core = facade::NewBrendolaxCore(platform_,
                                       facade::CoreOptions{.logger = logger,
                                                           .leveler = leveler,
                                                           .probe_text_recognition = false,
                                                           .environment = run_.flags.environment});
  if (!core) return core.error();
  core_ = std::move(*core);

  // While somebody is logged in the stored environment stays: the stored key belongs to its
  // service.
  if (!core_->IsLoggedIn()) {
    if (auto set = core_->SetEnvironment(run_.flags.environment); !set) return set.error();
  }
  // This callback and the next hold a bare pointer to the core, so they may be called only while
  // core_ lives.
  platform_->SetDirectoryLastScan = [core = core_.get()](const base::Context& ctx, int64_t id,
                                                         base::Time at) {
    return core->UpdateSyncDirectoryLastScan(ctx, id, at);
  };
  platform_->SetDirectoryDevice = [core = core_.get()](const base::Context&, int64_t id,
                                                       uint64_t device) {
    // Stored as decimal text under a key made from the folder's id; the folder loop below reads it
    // back through ParseDirectoryDevice.
    return core->SetSetting(platform::DirectoryDeviceSetting(id), std::to_string(device));
  };
  platform_->WorkerCount = run_.flags.worker;
  // Before the connection change starts an upload run: its lookups must know the watched
  // folders, or a file missing from an unmounted drive would look deleted.
  if (auto folders = core_->GetSyncDirectories(ctx_)) {
    std::vector<platform::SyncDirectory> directories;
    for (const db::SyncFolder& folder : *folders) {
      directories.push_back({folder.id, folder.directory, folder.last_scan,
                             platform::ParseDirectoryDevice(
                                 core_->GetSetting(platform::DirectoryDeviceSetting(folder.id)))});
    }
    platform_->SetDirectories(std::move(directories));
  }

  if (use != ServiceUse::kNotNeeded) AskService();
  // With kReported the answer is stored but the connection type is left alone, so no background
  // run starts from here.
  if (use == ServiceUse::kNeeded && server_.online) core_->SetConnectionType("wifi");

  return core_->RegisterGridObserver(
      std::make_shared<AppMediaObserver>(*core_, run_.console, run_.flags.quiet));
}

App::~App() { (void)Close(); }

// core_ is still null when the platform could not be built, and FatalError must work then too. It
// is not reset here, so the destructor calls the core's Close again after an explicit one.
base::Result<> App::Close() {
  if (!core_) return {};
  auto closed = core_->Close();
  return closed;
}

void App::Info(std::string_view text) const {
  if (!IsQuiet()) run_.console.Line(text);
}

void App::FatalError(const base::Error& err) {
  (void)Close();
  Error(err.Message());
  throw CommandExit{kExitFailed};
}

void App::RequireLoggedIn() {
  if (!core_->IsLoggedIn()) FatalError(base::Error(std::string(kLoginRequired)));
}

void App::RequireService() {
  // After a start with kNotNeeded nothing has been asked yet, so AskService must come first or
  // this ends the run.
  if (!server_.online) FatalError(Unreachable());
}

base::Error App::Unreachable() const {
  // The core writes a failed answer as "offline (<why>)".
  std::string_view why = server_.version;
  // "offline (timed out)" has 19 characters: less the prefix's 9 and the closing bracket, the 9 of
  // "timed out" remain. Text of another form is printed whole.
  if (why.starts_with(kOfflinePrefix) && why.ends_with(')')) {
    why = why.substr(kOfflinePrefix.size(), why.size() - kOfflinePrefix.size() - 1);
  }
  return base::Errorf("cannot reach the service at %s: %s", server_.url, why);
}

void App::AskService() {
  // Bounded as the health report bounds its own probe: the service client alone would wait
  // 20 s for a service that takes the connection and never answers.
  base::CancellableContext probe = base::WithTimeout(ctx_, kConnectivityTimeout);
  // Replaces the answer from the start, so later checks go by the newest one.
  server_ = core_->ServerInfo(probe.ctx);
  probe.cancel();
}

std::string App::Translated(const base::Error& err) {
  return core_->Sources().translations.GetTranslation(err.Message());
}

bool App::ReportSyncFailure() {
  // Only the first error found is printed, in this order: sync run, upload run, first sync
  // failure.
  std::optional<base::Error> failed = core_->SyncRunError();
  if (!failed) failed = core_->UploadRunError();
  if (!failed) failed = core_->FirstSyncFailure();
  if (failed) Error("sync with the service failed: " + failed->Message());
  return failed.has_value();
}

// Prints nothing itself: the command has to report what went wrong before calling it.
void App::End(int status) {
  (void)Close();
  throw CommandExit{status};
}

}  // namespace brendolax::cli
