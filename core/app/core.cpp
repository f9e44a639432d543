#include "core/app/core.h"

#include "core/base/joined_error.h"
#include "core/logging/log_file.h"

namespace brendolax::app {

// The REST client's observer: notes a 401 in the shared flag, which outlives
// the core should a request end after it.
class Core::SessionFlag final : public api::ApiClientObserver {
 public:
  SessionFlag(std::shared_ptr<std::atomic<bool>> flag, base::Logger logger)
      : flag_(std::move(flag)), logger_(std::move(logger)) {}
  void SessionInvalidated() override {
    logger_.Debug("called SessionInvalidated");
    flag_->store(true);
  }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
  base::Logger logger_;
};

// A cached representation reaches the grid observers through the hub.
class Core::CacheObserver final : public cache::Observer {
 public:
  explicit CacheObserver(ObserverHub& hub) : hub_(hub) {}
  void ItemCached(int64_t id, const std::string& path) override { hub_.ItemCached(id, path); }

 private:
  ObserverHub& hub_;
};

void Core::ObserveClientAndCache() {
  session_flag_ = std::make_shared<SessionFlag>(session_invalidated_, logger_);
  api_client_->SetObserver(session_flag_);
  cache_observer_ = std::make_shared<CacheObserver>(*hub_);
}

Core::Core()
    : session_invalidated_(std::make_shared<std::atomic<bool>>(false)),
      background_(base::WithCancel(base::Context::Background())),
      threads_(std::make_unique<utils::TaskGroup>()) {
  for (int i = 0; i < 4; ++i) {
    guards_[i] = std::make_unique<utils::ReentrantGuard>([this, i](const base::Context& ctx) {
      utils::ReentrantGuard::Function f;
      {
        std::lock_guard lock(mu_);
        f = run_functions_[i];
      }
      if (f) crash_handler_->Protect([&] { f(ctx); });
    });
  }
}

Core::~Core() { (void)Close(); }

// ---- The cache worker ----

std::unique_ptr<cache::Worker> Core::MakeCacheWorker() {
  cache::Supplier supplier =
      [this](const base::Context& ctx,
             const cache::Request& request) -> base::Result<std::vector<uint8_t>> {
    cache::Supplier current;
    {
      std::lock_guard lock(mu_);
      current = cache_supplier_;
    }
    if (!current) {
      return base::Error(base::Sprintf("no supplier for %s of %d", request.rep, request.id));
    }
    return current(ctx, request);
  };
  return std::make_unique<cache::Worker>(kCacheWorkers, cache_, std::move(supplier),
                                         cache_observer_, logger_, crash_handler_.get());
}

std::shared_ptr<cache::Worker> Core::CurrentCacheWorker() const {
  std::lock_guard lock(mu_);
  return cache_worker_;
}

void Core::RequestCache(int64_t id, std::string rep) {
  if (auto worker = CurrentCacheWorker()) worker->Request(id, std::move(rep));
}

void Core::RequestCacheDeferred(int64_t id, std::string rep) {
  if (auto worker = CurrentCacheWorker()) worker->RequestDeferred(id, std::move(rep));
}

void Core::WaitForCacheRequests() {
  if (auto worker = CurrentCacheWorker()) worker->WaitForCompletion();
}

void Core::ResetCacheWorker() {
  std::shared_ptr<cache::Worker> fresh = MakeCacheWorker();
  std::shared_ptr<cache::Worker> old;
  {
    std::lock_guard lock(mu_);
    if (closed_.load()) return;
    old = std::exchange(cache_worker_, fresh);
  }
  if (old) old->Stop();
  fresh->Start();
}

void Core::StopCacheWorker() {
  std::shared_ptr<cache::Worker> old;
  {
    std::lock_guard lock(mu_);
    old = std::move(cache_worker_);
  }
  if (old) old->Stop();
}

void Core::SetCacheSupplier(cache::Supplier supplier) {
  std::lock_guard lock(mu_);
  cache_supplier_ = std::move(supplier);
}

// ---- Runs ----

void Core::SetRunFunction(Run run, utils::ReentrantGuard::Function f) {
  std::lock_guard lock(mu_);
  run_functions_[static_cast<int>(run)] = std::move(f);
}

utils::ReentrantGuard& Core::guard(Run run) const { return *guards_[static_cast<int>(run)]; }

// Cancels every run and waits for each to end; none starts again until the hold ends.
// A run that ends the session itself (at its own end) is not waited for.
class Core::RunsHeld {
 public:
  explicit RunsHeld(Core& core) : core_(core) {
    for (auto& guard : core_.guards_) guard->Hold();
  }
  ~RunsHeld() {
    for (auto& guard : core_.guards_) guard->Release();
  }
  RunsHeld(const RunsHeld&) = delete;
  RunsHeld& operator=(const RunsHeld&) = delete;

 private:
  Core& core_;
};

void Core::StopSync() {
  guard(Run::kSync).Cancel();
  guard(Run::kUpload).Cancel();
  if (auto screens = session_screens()) screens->RefreshSync();
}

// ---- Seams ----

void Core::SetSessionScreens(std::shared_ptr<SessionScreens> screens) {
  std::lock_guard lock(mu_);
  screens_ = std::move(screens);
}

std::shared_ptr<SessionScreens> Core::session_screens() const {
  std::lock_guard lock(mu_);
  return screens_;
}

void Core::SetSettingsObject(std::shared_ptr<SettingsObject> settings) {
  std::lock_guard lock(mu_);
  settings_ = std::move(settings);
}

std::shared_ptr<SettingsObject> Core::settings_object() const {
  std::lock_guard lock(mu_);
  return settings_;
}

// ---- Guard and preconditions ----

void Core::AfterGuardedOperation() {
  // After Close the library is closed and nothing of the session is left to
  // end.
  if (closed_.load()) return;
  if (repo_->IsLoggedIn(base::Context::Background())) HandleSessionInvalidation();
}

base::Result<> Core::RequireLoggedIn() const {
  if (repo_->IsLoggedIn(base::Context::Background())) return {};
  return base::Error(std::string(kRequiresLoggedIn));
}

base::Result<> Core::RequireOnline() const {
  if (host_->GetConnectionType() != "offline") return {};
  return base::Error(std::string(kRequiresOnline));
}

void Core::OnInternalError(const base::Error& err) const { logger_.Error(err.Message()); }

// ---- Session ----

void Core::SessionInvalidated() { session_flag_->SessionInvalidated(); }

void Core::ClearSessionInvalidated() {
  logger_.Debug("called resetSessionInvalidated");
  session_invalidated_->store(false);
}

void Core::RegisterSessionInvalidatedObserver(
    std::shared_ptr<SessionInvalidatedObserver> observer) {
  std::lock_guard lock(mu_);
  on_invalidate_ = std::move(observer);
}

void Core::TellScreensLoggedOut(bool switch_sync_onboarding_off) {
  if (auto screens = session_screens()) screens->ShowLoggedOut(switch_sync_onboarding_off);
}

void Core::HandleSessionInvalidation() {
  logger_.Debug("called handleSessionInvalidation");
  // Two operations ending together may both get here; only the one that clears
  // the flag logs out, so the observer hears of it once.
  if (!session_invalidated_->exchange(false)) return;
  logger_.Warn("Session was invalidated, triggering logout");
  TellScreensLoggedOut(false);
  logger_.Debug("called resetSessionInvalidated");
  ResetCacheWorker();
  {
    // A run still writing (an index run's labels, a pull's cursor) would land in the
    // cleared library that the next account uses.
    const RunsHeld held(*this);
    if (auto logged_out = account_->Logout(base::Context::Background()); !logged_out) {
      logger_.Warn("error logging out", "error", logged_out.error().Message());
    }
  }
  if (auto settings = settings_object()) settings->Reset();
  std::shared_ptr<SessionInvalidatedObserver> observer;
  {
    std::lock_guard lock(mu_);
    observer = on_invalidate_;
  }
  if (observer) {
    logger_.Debug("🚨 notify SessionInvalidated");
    observer->SessionInvalidated();
  }
}

base::Result<> Core::Logout() {
  TellScreensLoggedOut(true);
  if (!repo_->IsLoggedIn(base::Context::Background())) return {};
  ResetCacheWorker();
  StopSync();
  base::Result<> logged_out;
  {
    const RunsHeld held(*this);
    crash_handler_->ClearContext();
    logged_out = account_->Logout(base::Context::Background());
  }
  if (auto settings = settings_object()) settings->Reset();
  return logged_out;
}

base::Result<> Core::Close() {
  std::lock_guard close_lock(close_mu_);
  if (closed_.exchange(true)) return {};
  logger_.Debug("closing BrendolaxCore");
  std::shared_ptr<webservice::MediaWebService> web_service;
  {
    std::lock_guard lock(web_service_mu_);
    web_service = web_service_;
  }
  if (web_service) {
    auto limit = base::WithTimeout(base::Context::Background(), std::chrono::seconds(10));
    auto stopped = web_service->Stop(limit.ctx);
    limit.cancel();
    if (!stopped) {
      logger_.Error("failed to close http server: " + stopped.error().Message());
    }
  }
  StopCacheWorker();
  // Every run is awaited, not only the sync run: a run still working after
  // Close would reach a closed library. The guards refuse starts before the
  // thread group is joined, since its threads start runs (a connection change
  // starts the uploads once the sync has ended, a media action a sync).
  background_.cancel();
  for (auto& guard : guards_) guard->Close();
  if (auto screens = session_screens()) screens->RefreshSync();
  threads_->Close();
  for (auto& guard : guards_) guard->Wait();
  if (face_clusters_) face_clusters_->Close();
  if (auto closed = logging::CloseLoggerLogFile(logger_); !closed) {
    logger_.Error("failed to close log file", "err", closed.error().Message());
  }
  base::Result<> closed = repo_ ? repo_->Close() : base::Result<>{};
  if (claim_) claim_->Finish();
  return closed;
}

}  // namespace brendolax::app
