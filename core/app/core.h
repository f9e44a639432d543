// The shared core of the areas: the components the container built, the
// observer hub, the crash handler, the cache worker, the four task guards, the
// task group every area thread belongs to, the operation guard and the
// session's life (invalidation, logout of the session, close).
//
// An area takes a Core, never the facade; the facade owns the Core and the
// areas. The Core is made once per process by NewCore and lives until Close,
// after which no operation may be called. Every accessor may be called from any
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/account/account_service.h"
#include "core/api/api_client.h"
#include "core/app/core_options.h"
#include "core/app/data_directory_claim.h"
#include "core/app/observer_hub.h"
#include "core/app/session_seams.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/base/scope_exit.h"
#include "core/cache/access_cache.h"
#include "core/cache/worker.h"
#include "core/crash/crash_handler.h"
#include "core/db/repo/repo.h"
#include "core/geocoding/geo_tagger_service.h"
#include "core/i18n/translations.h"
#include "core/logging/handler.h"
#include "core/media_cache/thumbnail_provider.h"
#include "core/platform/platform.h"
#include "core/platform/provider/provider.h"
#include "core/search/face/cluster_service.h"
#include "core/search/index_service.h"
#include "core/search/search_service.h"
#include "core/sync/remote_sync_service.h"
#include "core/upload/upload_service.h"
#include "core/utils/reentrant_guard.h"
#include "core/utils/task_group.h"
#include "core/utils/timing.h"
#include "core/webservice/media_web_service.h"

namespace brendolax::app {

class Container;

// The cache worker's thread count, at start-up and after every logout.
inline constexpr int kCacheWorkers = 10;

// Error texts of the precondition checks.
inline constexpr std::string_view kRequiresLoggedIn = "requires logged in account";
inline constexpr std::string_view kRequiresOnline =
    "connection is offline, requires interent connection";

// The four background runs a core guards, each at most once at a time.
enum class Run { kSync, kGridRemoteSync, kIndex, kUpload };

class Core {
 public:
  ~Core();  // Close
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // ---- Components (made at construction, shared with the areas) ----

  // The host exactly as the caller passed it (its calls are not timed), and the
  // same host behind the timing decorator that every component uses.
  platform::Platform& host() const { return *host_; }
  const std::shared_ptr<platform::Platform>& timed_host() const { return timed_host_; }
  const base::Logger& logger() const { return logger_; }
  logging::DefaultLeveler& leveler() const { return *leveler_; }
  const std::shared_ptr<db::Repo>& repo() const { return repo_; }
  const std::shared_ptr<api::ApiClient>& api_client() const { return api_client_; }
  const i18n::Translations& translations() const { return *translations_; }
  i18n::Translations& mutable_translations() const { return *translations_; }
  const std::shared_ptr<cache::AccessCache>& cache() const { return cache_; }
  const std::shared_ptr<platform::Provider>& media_provider() const { return media_provider_; }
  const std::shared_ptr<media_cache::ThumbnailCacheProvider>& thumbnails() const {
    return thumbnails_;
  }
  const std::shared_ptr<geocoding::GeoTaggerService>& geo_tagger() const { return geo_tagger_; }
  search::IndexService& index_service() const { return *index_service_; }
  search::SearchService& search_service() const { return *search_service_; }
  face::ClusterService& face_clusters() const { return *face_clusters_; }
  // Started on the first call: a run that hands out no media address never listens.
  // Stops the program when the service cannot listen.
  webservice::MediaWebService& web_service() const;
  account::Service& account() const { return *account_; }
  sync::RemoteSyncService& remote_sync() const { return *remote_sync_; }
  upload::UploadService& uploads() const { return *uploads_; }
  ObserverHub& hub() const { return *hub_; }
  crash::CrashHandler& crash_handler() const { return *crash_handler_; }

  const std::string& data_dir() const { return data_dir_; }
  const std::string& cache_dir() const { return cache_dir_; }
  int worker_count() const { return worker_count_; }
  const std::string& platform_name() const { return platform_name_; }
  const std::string& platform_version() const { return platform_version_; }
  // The REST client's base address now.
  std::string base_url() const { return api_client_->GetBaseUrl(); }

  // The connection type the host reported last; "offline" at start.
  std::string last_connection_type() const;
  void set_last_connection_type(std::string type);

  // ---- The cache worker ----

  // Queues a normal or a deferred request on the running worker.
  void RequestCache(int64_t id, std::string rep);
  void RequestCacheDeferred(int64_t id, std::string rep);
  void WaitForCacheRequests();
  // Stops the running worker and starts a fresh one with the same supplier.
  void ResetCacheWorker();
  // What fills a missing cache entry; the library's supplier replaces the
  // default, which fails every request. May be set at any time; the next
  // request reads it.
  void SetCacheSupplier(cache::Supplier supplier);

  // ---- Background runs and threads ----

  // The function a guarded run executes; set by the area that owns the run
  // before it is first started. A run started without one ends at once.
  void SetRunFunction(Run run, utils::ReentrantGuard::Function f);
  utils::ReentrantGuard& task(Run run) const;
  // Cancels the sync and upload runs and refreshes the sync screen; waits for
  // nothing.
  void StopSync();
  // Every thread an area starts outside the guarded runs (waiters, reloads,
  // logins, settings pushes, resumptions) runs in this group: Close cancels and
  // joins it.
  utils::TaskGroup& tasks() const { return *tasks_; }
  // The context every background run derives from; cancelled at Close.
  const base::Context& background() const { return background_.ctx; }

  // ---- Seams the areas and the host fill ----

  // The screens a logout or an invalidated session puts back to the login (the
  // host's view models); none until set.
  void SetSessionScreens(std::shared_ptr<SessionScreens> screens);
  std::shared_ptr<SessionScreens> session_screens() const;
  // The settings object whose cached values a logout forgets; none until set.
  void SetSettingsObject(std::shared_ptr<SettingsObject> settings);
  std::shared_ptr<SettingsObject> settings_object() const;
  // A feature flag: its setting "feature_<flag>" holds exactly "true".
  bool IsFeatureEnabled(std::string_view flag) const;
  // The two logging flags: "record_logs" switches the log file on or off, and
  // with "record_logs" or "debug_logs" on the level becomes DEBUG.
  void ApplyLoggingFeatureFlags();

  // ---- The operation guard and the preconditions ----

  // Runs the body of a public operation: a stop inside it is recorded by the
  // crash handler (the operation then answers empty, or with an error saying it
  // stopped when it returns a Result); then, while an account is stored, the
  // invalidation step runs.
  template <class F>
  auto Guarded(F&& f) -> std::invoke_result_t<F> {
    const base::ScopeExit at_end(
        [this] { crash_handler_->Protect([this] { AfterGuardedOperation(); }); });
    return crash_handler_->Protect(std::forward<F>(f));
  }
  // The same, the body also timed under `name`.
  template <class F>
  auto GuardedTimed(std::string_view name, F&& f) -> std::invoke_result_t<F> {
    return Guarded([&] { return utils::MeasureDurationV(logger_, name, std::forward<F>(f)); });
  }
  base::Result<> RequireLoggedIn() const;
  base::Result<> RequireOnline() const;
  // Logs the error's text at ERROR.
  void OnInternalError(const base::Error& err) const;

  // ---- The session ----

  // The service rejected the stored key: noted here, handled when a guarded
  // operation ends. Called on the request's thread.
  void SessionInvalidated();
  bool session_invalidated() const { return session_invalidated_->load(); }
  // A login succeeded: an earlier 401 no longer ends the new session.
  void ClearSessionInvalidated();
  // The invalidation step: when the flag is set, logs out once, puts the
  // screens back on the login, replaces the cache worker, cancels every run and
  // waits for it (none starts until the library is cleared), resets the
  // settings object and tells the observer. Never fails.
  void HandleSessionInvalidation();
  // At most one; a later registration replaces the earlier one. May be null.
  void RegisterSessionInvalidatedObserver(std::shared_ptr<SessionInvalidatedObserver> observer);

  // The user's logout: the screens back on the login; while an account is
  // stored, a fresh cache worker, the sync stopped, every run cancelled and
  // awaited (none starts until the library is cleared), the crash context
  // emptied, the account logged out and the settings object reset. Returns the
  // account logout's error.
  base::Result<> Logout();

  // Ends everything the core and its areas started, in order: the web service
  // (at most 10 s), the cache worker, the runs (cancelled, no start accepted
  // from here on), the task group, the runs awaited, the face clusters' resets,
  // the log file, then the repository, whose error is returned, and marks the
  // run as ended cleanly; the data directory stays claimed until the core goes.
  // A second call does nothing and returns no error.
  base::Result<> Close();
  bool closed() const { return closed_.load(); }

 private:
  friend base::Result<std::unique_ptr<Core>> NewCore(std::shared_ptr<platform::Platform>,
                                                     CoreOptions);
  Core();
  void AfterGuardedOperation();
  std::shared_ptr<cache::Worker> CurrentCacheWorker() const;
  std::unique_ptr<cache::Worker> MakeCacheWorker();
  void StopCacheWorker();
  void TellScreensLoggedOut(bool switch_sync_onboarding_off);

  class SessionFlag;
  class CacheObserver;
  class RunsHeld;

  // First of all, so that it goes last: no other process may take the directory while
  // anything of this core still runs.
  std::optional<DataDirectoryClaim> claim_;
  // First, so that it goes last: it holds what only the components hold (indexers,
  // retrievers, the models' runners) and releases each before what it uses.
  std::shared_ptr<Container> container_;
  std::shared_ptr<platform::Platform> host_;
  std::shared_ptr<platform::Platform> timed_host_;
  base::Logger logger_;
  std::shared_ptr<logging::DefaultLeveler> leveler_;
  std::shared_ptr<db::Repo> repo_;
  std::shared_ptr<api::ApiClient> api_client_;
  std::shared_ptr<i18n::Translations> translations_;
  std::shared_ptr<cache::AccessCache> cache_;
  std::shared_ptr<platform::Provider> media_provider_;
  std::shared_ptr<media_cache::ThumbnailCacheProvider> thumbnails_;
  std::shared_ptr<geocoding::GeoTaggerService> geo_tagger_;
  std::shared_ptr<search::IndexService> index_service_;
  std::shared_ptr<search::SearchService> search_service_;
  std::shared_ptr<face::ClusterService> face_clusters_;
  mutable std::mutex web_service_mu_;  // guards web_service_ and its making
  mutable std::shared_ptr<webservice::MediaWebService> web_service_;
  std::shared_ptr<account::Service> account_;
  std::shared_ptr<sync::RemoteSyncService> remote_sync_;
  std::shared_ptr<upload::UploadService> uploads_;
  std::unique_ptr<crash::CrashHandler> crash_handler_;
  std::unique_ptr<ObserverHub> hub_;

  std::string data_dir_;
  std::string cache_dir_;
  int worker_count_ = 0;
  std::string platform_name_;
  std::string platform_version_;

  mutable std::mutex mu_;  // guards the fields below up to the guards
  std::string last_connection_type_ = "offline";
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
  std::unique_ptr<utils::ReentrantGuard> tasks_by_run_[4];
  std::unique_ptr<utils::TaskGroup> tasks_;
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
