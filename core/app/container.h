// The container of the core's shared components. Each component has a supplier
// that makes it on its first request, requesting what it needs from the same
// container, so one request builds the whole chain beneath it, each component
// once. Only the logger is made at once, since the timing decorator of the host
// logs through it.
//
// The container is used by the one thread that builds the core, during
// construction; it carries no lock. A supplier that cannot make its component
// stops the program.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/account/account_service.h"
#include "core/api/api_client.h"
#include "core/app/core_options.h"
#include "core/base/log.h"
#include "core/cache/access_cache.h"
#include "core/cache/filesystem.h"
#include "core/db/repo/repo.h"
#include "core/geocoding/geo_tagger_service.h"
#include "core/geocoding/privacy_retriever.h"
#include "core/i18n/translations.h"
#include "core/logging/handler.h"
#include "core/media_cache/thumbnail_provider.h"
#include "core/platform/platform.h"
#include "core/platform/provider/provider.h"
#include "core/search/face/cluster_service.h"
#include "core/search/index_service.h"
#include "core/search/indexer.h"
#include "core/search/original_reader.h"
#include "core/search/search_service.h"
#include "core/sync/remote_sync_service.h"
#include "core/upload/upload_client.h"
#include "core/upload/upload_service.h"
#include "core/webservice/media_web_service.h"

namespace brendolax::app {

// One lazily built component: made by the supplier at the first Get, the same
// object on every later Get.
template <class T>
class Lazy {
 public:
  using Supplier = std::function<std::shared_ptr<T>()>;

  Lazy() = default;
  explicit Lazy(Supplier supplier) : supplier_(std::move(supplier)) {}

  const std::shared_ptr<T>& Get() {
    if (!t_) t_ = supplier_();
    return t_;
  }
  bool made() const { return t_ != nullptr; }

 private:
  Supplier supplier_;
  std::shared_ptr<T> t_;
};

// Reads a medium's original through the representation provider, for the
// indexers.
class ProviderOriginals final : public search::OriginalReader {
 public:
  explicit ProviderOriginals(std::shared_ptr<platform::Provider> provider)
      : provider_(std::move(provider)) {}
  base::Result<media::ReadCloserWithSizePtr> GetOriginalReader(std::string_view path) override {
    return provider_->GetOriginalReader(std::string(path));
  }

 private:
  std::shared_ptr<platform::Provider> provider_;
};

class Container {
  // First, so that they outlive every component below.
  std::shared_ptr<platform::Platform> host_;
  std::shared_ptr<platform::Platform> platform_;
  // Made at once and held for the upload service alone.
  std::shared_ptr<upload::UploadClient> upload_client_;
  // The AI indexers' models and readers, kept while the index service lives.
  std::vector<std::shared_ptr<void>> keep_;

 public:
  // The host is required; the logger and leveler of `options` are optional.
  Container(std::shared_ptr<platform::Platform> host, const CoreOptions& options);
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  // The host behind the timing decorator; every supplier sees only this one.
  const std::shared_ptr<platform::Platform>& platform() const { return platform_; }
  // The decorated host's own host (the desktop platform on the desktop).
  const std::shared_ptr<platform::Platform>& undecorated() const { return host_; }

  // Members in the order of making, so that each is released before what it
  // uses.
  Lazy<logging::DefaultLeveler> leveler;
  Lazy<base::Logger> logger;
  Lazy<i18n::Translations> translations;
  Lazy<db::Repo> repo;
  Lazy<api::ApiClient> api_client;
  Lazy<geocoding::PrivacyEnhancingGeoHashRetriever> geo_hashes;
  Lazy<geocoding::GeoTaggerService> geo_tagger;
  Lazy<cache::FileSystemCache> file_cache;
  Lazy<cache::AccessCache> access_cache;
  Lazy<search::Indexer> location_indexer;
  Lazy<search::Indexer> date_indexer;
  Lazy<platform::Provider> media_provider;
  Lazy<ProviderOriginals> originals;
  Lazy<search::Indexer> keyword_indexer;
  Lazy<search::Indexer> camera_indexer;
  Lazy<media_cache::ThumbnailCacheProvider> thumbnails;
  Lazy<webservice::MediaWebService> web_service;
  Lazy<search::IndexService> index_service;
  Lazy<account::Service> account;
  Lazy<sync::RemoteSyncService> remote_sync;
  Lazy<upload::UploadService> uploads;
  Lazy<search::SearchService> search;
  Lazy<face::ClusterService> face_clusters;

 private:
  void DefineSuppliers(const CoreOptions& options);
  // The connection type the host reports at each call.
  std::function<std::string()> ConnectionType() const;
  // The face and text-recognition indexers this host can run, in that order.
  std::vector<std::shared_ptr<search::Indexer>> AiIndexers(const CoreOptions& options);
};

// "brendolax/<name lower-cased> (<version>) (core <build information>)".
std::string UserAgent(std::string_view platform_name, std::string_view platform_version);

}  // namespace brendolax::app
