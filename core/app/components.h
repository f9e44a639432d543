// The components the container built for one core and the facts of the host it
// was built on, as every area reads them: made once by NewCore, never replaced,
// and readable from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/account/account_service.h"
#include "core/api/api_client.h"
#include "core/app/data_directory_claim.h"
#include "core/app/observer_hub.h"
#include "core/base/log.h"
#include "core/cache/access_cache.h"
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
#include "core/webservice/media_web_service.h"

namespace brendolax::app {

class Container;

class Components {
 public:
  Components(const Components&) = delete;
  Components& operator=(const Components&) = delete;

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

  // The two logging flags: "record_logs" switches the log file on or off, and
  // with "record_logs" or "debug_logs" on the level becomes DEBUG.
  void ApplyLoggingFeatureFlags();

 protected:
  Components() : logger_(base::DefaultLogger()) {}
  ~Components() = default;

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

 private:
  mutable std::mutex connection_mu_;  // guards last_connection_type_
  std::string last_connection_type_ = "offline";
};

}  // namespace brendolax::app
