// The construction of the core, in the order its components depend on each
// other: the folders and the claim on the data directory, the library (so the
// stored environment can be read), the crash handler, the hub, every component
// the areas use, then the background work.
#include <filesystem>
#include <system_error>

#include "core/api/keys.h"
#include "core/app/container.h"
#include "core/app/core.h"
#include "core/app/data_directory_claim.h"
#include "core/base/stop.h"
#include "core/crypto/base64.h"
#include "core/logging/log_file.h"
#include "core/utils/process/build_info.h"

namespace brendolax::app {
namespace {

// Creates the folder with its missing parents, 0700 for what is created.
base::Result<> MakePrivateFolder(const std::string& path, std::string_view what) {
  std::error_code ec;
  std::filesystem::path missing;
  for (std::filesystem::path p = path; !p.empty() && !std::filesystem::exists(p, ec);
       p = p.parent_path()) {
    missing = p;
    if (p == p.parent_path()) break;
  }
  std::filesystem::create_directories(path, ec);
  if (!ec && !missing.empty()) {
    for (std::filesystem::path p = path;; p = p.parent_path()) {
      std::filesystem::permissions(p, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
      if (p == missing || ec) break;
    }
  }
  if (ec || !std::filesystem::is_directory(path)) {
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    return base::Error(
        base::Sprintf("error creating %s directory %s: %s", what, path, ec.message()));
  }
  return {};
}

base::Result<> SetupDirectories(const std::string& data_dir, const std::string& cache_dir,
                                const std::string& crash_dir) {
  BX_TRY(MakePrivateFolder(data_dir, "data"));
  BX_TRY(MakePrivateFolder(cache_dir, "cache"));
  return MakePrivateFolder(crash_dir, "crashLogs");
}

// A logged-in library from before the label key gains it, derived from the
// index key.
base::Result<> CompleteLabelKey(db::Repo& repo) {
  const base::Context ctx = base::Context::Background();
  if (!repo.IsLoggedIn(ctx) || !repo.GetLabelKey(ctx).empty()) return {};
  crypto::Bytes key = BX_TRY(api::DeriveLabelKey(repo.GetIndexKey(ctx)));
  return repo.SetSetting(ctx, "labelKey", crypto::Base64Encode(key));
}

}  // namespace

base::Result<std::unique_ptr<Core>> NewCore(std::shared_ptr<platform::Platform> host,
                                            CoreOptions options) {
  std::unique_ptr<Core> core(new Core());
  Core& c = *core;
  c.host_ = host;
  try {
    auto container = std::make_shared<Container>(host, options);
    Container& di = *container;
    c.container_ = container;
    c.data_dir_ = BX_TRY(host->DataDirectory());
    c.cache_dir_ = BX_TRY(host->CacheDirectory());
    const std::string crash_dir = (std::filesystem::path(c.cache_dir_) / "crash_logs").string();
    if (auto made = SetupDirectories(c.data_dir_, c.cache_dir_, crash_dir); !made) {
      di.logger.Get()->Error("Failed to setup directories", "err", made.error().Message());
      return made.error();
    }
    // The claim opens the library: a second process must not reach it, and what a killed
    // run left, which only the library tells, must go before anything of this run is
    // written beside it.
    c.claim_ = BX_TRY(DataDirectoryClaim::Take(
        c.data_dir_, c.cache_dir_, [&di]() -> db::Repo& { return *di.repo.Get(); },
        *di.logger.Get()));
    c.repo_ = di.repo.Get();
    BX_TRY(CompleteLabelKey(*c.repo_));

    c.leveler_ = di.leveler.Get();
    c.logger_ = *di.logger.Get();
    c.timed_host_ = di.platform();
    const base::Logger& log = c.logger_;

    c.platform_name_ = BX_TRY(host->Name());
    c.worker_count_ = BX_TRY(host->GetWorkerCount());
    c.api_client_ = di.api_client.Get();

    c.platform_version_ = BX_TRY(host->Version());
    // Made without an endpoint so that it sends nothing yet: the events left
    // from earlier runs go in the background below, so a network that does not
    // answer costs the start-up nothing and Close at most one send time-out.
    crash::CrashHandlerSettings crash_settings;
    crash_settings.logger = log;
    if (options.crash_send_timeout) crash_settings.send_timeout = *options.crash_send_timeout;
    c.crash_handler_ = BX_TRY(crash::NewCrashHandler(crash_dir, "", c.platform_version_,
                                                     c.platform_name_, crash_settings));
    c.crash_handler_->SetEndpoint(c.base_url() + "/api/v1/crash");
    c.crash_handler_->SetOnCrash([log] { (void)logging::CloseLoggerLogFile(log); });

    c.translations_ = di.translations.Get();
    c.hub_ = std::make_unique<ObserverHub>(c.repo_, *c.translations_, *c.crash_handler_, log);
    c.face_clusters_ = di.face_clusters.Get();
    c.hub_->RegisterMediaObserver(c.face_clusters_);

    c.account_ = di.account.Get();
    if (auto info = c.account_->AccountInfo(base::Context::Background())) {
      c.crash_handler_->SetContext("accountId", info->account_id);
    }
    c.uploads_ = di.uploads.Get();
    c.remote_sync_ = di.remote_sync.Get();
    c.cache_ = di.access_cache.Get();
    c.media_provider_ = di.media_provider.Get();
    c.search_service_ = di.search.Get();
    c.index_service_ = di.index_service.Get();
    c.geo_tagger_ = di.geo_tagger.Get();
    c.thumbnails_ = di.thumbnails.Get();
  } catch (const base::Stop& stop) {
    // A component that cannot be built ends the construction, not the process.
    return base::Error(stop.Message());
  }
  const base::Logger& log = c.logger_;

  if (auto file = logging::SetLoggerLogFile(
          log, (std::filesystem::path(c.cache_dir_) / "log.txt").string());
      !file) {
    log.Error("failed to configure core log file", "err", file.error().Message());
  }

  c.ObserveClientAndCache();
  c.cache_worker_ = c.MakeCacheWorker();
  c.cache_worker_->Start();

  const base::Context ctx = base::Context::Background();
  if (auto waiting = c.repo_->CountNotUploaded(ctx); waiting && *waiting > 0) {
    c.hub_->sync_state().SetValue({"waiting", *waiting});
  } else {
    c.hub_->sync_state().SetValue({"completed", 0});
  }
  c.threads_->Go([&handler = *c.crash_handler_](const base::Context&) {
    (void)handler.TrySendingCrashReports();
  });

  log.Info("initialized brendolax ^°^ core " + utils::CurrentBuildInfo().String(), "locale",
           c.translations_->GetLocale(), "dataDir", c.data_dir_, "cacheDir", c.cache_dir_,
           "baseUrl", c.base_url(), "cores", c.worker_count_);
  c.ApplyLoggingFeatureFlags();
  base::SetDefaultLogger(log);
  return core;
}

}  // namespace brendolax::app
