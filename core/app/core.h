// The shared core of the areas, one object behind the narrow pieces an area
// takes: the components the container built (Components), the guarded runs and
// the thread group (Runs), the cache worker (CacheQueue), the operation guard
// and its preconditions (OperationGuard) and the session's life (Session). The
// core adds the order in which all of it ends (Close).
//
// An area takes the pieces it uses, never the facade; the facade owns the Core
// and the areas. The Core is made once per process by NewCore and lives until
// Close, after which no operation may be called. Every accessor may be called
// from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/app/cache_queue.h"
#include "core/app/components.h"
#include "core/app/core_options.h"
#include "core/app/operation_guard.h"
#include "core/app/runs.h"
#include "core/app/session.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/cache/worker.h"
#include "core/utils/run/reentrant_guard.h"
#include "core/utils/run/task_group.h"

namespace brendolax::app {

class Core final : public Components,
                   public Runs,
                   public CacheQueue,
                   public OperationGuard,
                   public Session {
 public:
  ~Core();  // Close
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // ---- Runs ----
  void SetRunFunction(Run run, utils::ReentrantGuard::Function f) override;
  utils::ReentrantGuard& guard(Run run) const override;
  void StopSync() override;
  utils::TaskGroup& threads() const override { return *threads_; }
  const base::Context& background() const override { return background_.ctx; }

  // ---- CacheQueue ----
  void RequestCache(int64_t id, std::string rep) override;
  void RequestCacheDeferred(int64_t id, std::string rep) override;
  void WaitForCacheRequests() override;
  void SetCacheSupplier(cache::Supplier supplier) override;

  // ---- OperationGuard ----
  base::Result<> RequireLoggedIn() const override;
  base::Result<> RequireOnline() const override;
  void OnInternalError(const base::Error& err) const override;

  // ---- Session ----
  void SetSessionScreens(std::shared_ptr<SessionScreens> screens) override;
  void SetSettingsObject(std::shared_ptr<SettingsObject> settings) override;
  void RegisterSessionInvalidatedObserver(
      std::shared_ptr<SessionInvalidatedObserver> observer) override;
  void SessionInvalidated() override;
  bool session_invalidated() const override { return session_invalidated_->load(); }
  void ClearSessionInvalidated() override;
  void HandleSessionInvalidation() override;
  base::Result<> Logout() override;

  // Ends everything the core and its areas started, in order: the web service
  // (at most 10 s), the cache worker, the runs (cancelled, no start accepted
  // from here on), the thread group, the runs awaited, the face clusters'
  // resets, the log file, then the repository, whose error is returned, and
  // marks the run as ended cleanly; the data directory stays claimed until the
  // core goes. A second call does nothing and returns no error.
  base::Result<> Close();
  bool closed() const { return closed_.load(); }

 private:
  friend base::Result<std::unique_ptr<Core>> NewCore(std::shared_ptr<platform::Platform>,
                                                     CoreOptions);
  Core();
  crash::CrashHandler& GuardCrashHandler() const override { return *crash_handler_; }
  const base::Logger& GuardLogger() const override { return logger_; }
  void AfterGuardedOperation() override;
  std::shared_ptr<SessionScreens> session_screens() const;
  std::shared_ptr<SettingsObject> settings_object() const;
  std::shared_ptr<cache::Worker> CurrentCacheWorker() const;
  std::unique_ptr<cache::Worker> MakeCacheWorker();
  // Stops the running worker and starts a fresh one with the same supplier.
  void ResetCacheWorker();
  void StopCacheWorker();
  void TellScreensLoggedOut(bool switch_sync_onboarding_off);
  // Notes the REST client's 401s in the session flag and hands cached
  // representations to the hub.
  void ObserveClientAndCache();

  class SessionFlag;
  class CacheObserver;
  class RunsHeld;

  mutable std::mutex mu_;  // guards the fields below up to the guards
  std::shared_ptr<SessionScreens> screens_;
  std::shared_ptr<SettingsObject> settings_;
  std::shared_ptr<SessionInvalidatedObserver> on_invalidate_;
  cache::Supplier cache_supplier_;
  std::shared_ptr<cache::Worker> cache_worker_;
  std::shared_ptr<CacheObserver> cache_observer_;
  utils::ReentrantGuard::Function run_functions_[4];

  std::shared_ptr<std::atomic<bool>> session_invalidated_;
  std::shared_ptr<SessionFlag> session_flag_;
  base::CancellableContext background_;
  std::unique_ptr<utils::ReentrantGuard> guards_[4];
  std::unique_ptr<utils::TaskGroup> threads_;
  std::mutex close_mu_;
  std::atomic<bool> closed_{false};
};

// Builds the container over the host and the core from it: the library opened
// and migrated, the folders, the crash handler (its pending events sent in the
// background), the hub, every component, the guards and the running cache
// worker. Fails with the first failing step's error; a component that cannot be
// built stops the program.
base::Result<std::unique_ptr<Core>> NewCore(std::shared_ptr<platform::Platform> host,
                                            CoreOptions options);

}  // namespace brendolax::app
