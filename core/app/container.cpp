/*
 * Wires the core together: a lambda is stored per component, and a lambda that needs other
 * components fetches them through Get on their members. A request therefore runs downwards, for
 * example from the index through the location indexer to the geo hashes, the translations and the
 * host's locale. Errors take two paths. A component that cannot exist without the failed value
 * stops the program, while a failed name, version, worker count or ordinary migration step is
 * logged and the work goes on.
 */
#include "core/app/container.h"

#include <cctype>

#include "core/api/environment.h"
#include "core/app/desktop_wiring.h"
#include "core/app/radu_sidecar_reader.h"
#include "core/base/format.h"
#include "core/base/stop.h"
#include "core/db/queries/open.h"
#include "core/db/repo/secret_store.h"
#include "core/db/schema/library_check.h"
#include "core/geocoding/codecs.h"
#include "core/geocoding/file_cache_retriever.h"
#include "core/geocoding/geo_resolver.h"
#include "core/geocoding/memory_cache_retriever.h"
#include "core/geocoding/name_retriever_service.h"
#include "core/geocoding/tile_client.h"
#include "core/geocoding/tile_endpoint.h"
#include "core/platform/measuring_platform.h"
#include "core/search/camera_indexer.h"
#include "core/search/date_indexer.h"
#include "core/search/keyword_indexer.h"
#include "core/search/location_indexer.h"
#include "core/utils/process/build_info.h"
#include "core/utils/process/media_module.h"

namespace brendolax::app {
namespace {

// The given value of a supplier as the shared pointer a Lazy holds.
template <class T>
std::shared_ptr<T> Share(T value) {
  return std::make_shared<T>(std::move(value));
}

// A supplier's failure after its ERROR line.
[[noreturn]] void StopLogged(const base::Logger& logger, const base::Error& err) {
  // Logged before the stop, because StopProgram does not return.
  logger.Error(err.Message());
  base::StopProgram(err.Message());
}

// Unwraps a result within a supplier. A failure stops the program with the error's own message
// and, unlike StopLogged, adds no log line here; a success is moved out, so move-only values pass
// through.
template <class T>
T ValueOrStop(base::Result<T> result) {
  if (!result) base::StopProgram(result.error().Message());
  return *std::move(result);
}

}  // namespace

std::string UserAgent(std::string_view platform_name, std::string_view platform_version) {
  std::string name(platform_name);
  // The cast matters: std::tolower is undefined for negative values other than EOF, and a plain
  // char can be negative for non-ASCII bytes.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base::Sprintf("brendolax/%s (%s) (core %s)", name, platform_version,
                       utils::CurrentBuildInfo().String());
}

Container::Container(std::shared_ptr<platform::Platform> host, const CoreOptions& options)
    : host_(std::move(host)), platform_(host_) {
  // The option is copied into the lambda, since `options` is a reference that the lambda may
  // outlive.
  leveler = Lazy<logging::DefaultLeveler>([given = options.leveler] {
    return given ? given : logging::NewDefaultLeveler(base::kLevelWarn);
  });
  logger = Lazy<base::Logger>([this, given = options.logger] {
    // A given logger is used as it is, and the leveler is not requested for it.
    if (given) return Share(*given);
    // Takes host_ and not platform_, since the timing decorator needs this logger and is made
    // after it.
    return Share(base::Logger(logging::NewLogHandler(host_->Logger(), leveler.Get())));
  });
  // Only the timing decorator of the desktop exists here: the phone extensions
  // are implemented outside this system.
  platform_ = std::make_shared<platform::MeasuringPlatform>(host_, *logger.Get());
  DefineSuppliers(options);
  upload_client_ = upload::SetupUploadClient();
}

std::function<std::string()> Container::ConnectionType() const {
  // Holds its own share of the platform instead of `this`, so the function stays usable without
  // the container. It is bound to platform_ as it is now, so it must be called once the decorator
  // is in place, as the suppliers do.
  return [platform = platform_] { return platform->GetConnectionType(); };
}

// Stores the lambdas and builds nothing, so the order of the assignments is free. The dependencies
// must form no cycle: a supplier that reached its own Get again would find nothing made yet and
// recurse without end. Options are captured by value, since the reference may be gone when a
// supplier runs.
void Container::DefineSuppliers(const CoreOptions& options) {
  translations = Lazy<i18n::Translations>([this] {
    auto locale = ValueOrStop(platform_->GetLocale());
    std::shared_ptr<i18n::Translations> t = i18n::NewTranslations();
    t->SetLocale(locale);
    return t;
  });
  repo = Lazy<db::Repo>([this] {
    const base::Logger& log = *logger.Get();
    auto dir = platform_->DataDirectory();
    if (!dir) StopLogged(log, dir.error());
    const std::string path = db::DefaultDatabase(*dir);
    auto db = ValueOrStop(db::OpenDatabaseConnection(base::Context::Background(), path, log));
    // A library whose steps fail is still served as it is; a file that the check refuses
    // is not the library it should be, and nothing may write to it.
    if (auto migrated = db.Migrate(); !migrated) {
      if (migrated.error().As<db::LibraryRefused>()) {
        (void)db.Close();
        // StopLogged does not return, so the ERROR line below is reached by the other migration
        // failures alone.
        StopLogged(log, base::Errorf("refusing to open the library: %w", migrated.error()));
      }
      log.Error(migrated.error().Message());
    }
    auto secrets = db::LibrarySecretStore(path);
    return std::make_shared<db::Repo>(std::move(db), log, std::move(secrets));
  });
  api_client = Lazy<api::ApiClient>([this, base_url = options.base_url,
                                     timeout = options.request_timeout.value_or(
                                         api::RestClient::kDefaultTimeout)] {
    // The library has to be open before the client is made, because the environment's name is a
    // setting stored in it.
    const std::shared_ptr<db::Repo>& r = repo.Get();
    const base::Logger& log = *logger.Get();
    // PROD stands in whenever GetSetting yields no value, as in a new library.
    const std::string env =
        r->GetSetting(base::Context::Background(), account::kEnvironmentSetting).value_or("PROD");
    // The stored name is checked even where a test points the client elsewhere.
    std::string url = api::GetBaseUrlForEnv(env);
    if (base_url) url = *base_url;
    // A missing name or version is no reason to stop. With both missing the client gets the user
    // agent "brendolax/ () (core ...)".
    auto name = platform_->Name();
    if (!name) log.Error(name.error().Message());
    auto version = platform_->Version();
    if (!version) log.Error(version.error().Message());
    return std::make_shared<api::ApiClient>(url, UserAgent(name.value_or(""), version.value_or("")),
                                            log, timeout);
  });
  // The layers nest: the tile client goes into the file cache, the file cache into the memory
  // cache, and that into the retriever. The name service stands beside them and shares their
  // client, directory and endpoint.
  geo_hashes = Lazy<geocoding::PrivacyEnhancingGeoHashRetriever>(
      [this,
       endpoint = options.tile_endpoint.value_or(std::string(geocoding::DefaultTileEndpoint()))] {
        const base::Logger& log = *logger.Get();
        const i18n::Translations& t = *translations.Get();
        auto dir = platform_->CacheDirectory();
        if (!dir) StopLogged(log, dir.error());
        auto client = std::make_shared<const geocoding::TileClient>();
        auto files = geocoding::NewCacheRetriever(*dir, endpoint, client,
                                                  std::make_shared<geocoding::LocationCodec>());
        if (!files) StopLogged(log, files.error());
        auto names = geocoding::NewNameRetrieverService(
            *dir, endpoint, client, std::make_shared<geocoding::NameCodec>(),
            std::make_shared<geocoding::MultiLangCodec>(), log);
        if (!names) StopLogged(log, names.error());
        auto memory = std::make_shared<geocoding::MemoryCacheRetriever>(*files);
        return std::make_shared<geocoding::PrivacyEnhancingGeoHashRetriever>(memory, *names, log,
                                                                             t.GetLanguage());
      });
  geo_tagger = Lazy<geocoding::GeoTaggerService>([this] {
    const base::Logger& log = *logger.Get();
    return std::make_shared<geocoding::GeoTaggerService>(
        std::make_shared<geocoding::GeoResolver>(log, geo_hashes.Get()));
  });
  file_cache = Lazy<cache::FileSystemCache>([this] {
    auto dir = platform_->CacheDirectory();
    if (!dir) StopLogged(*logger.Get(), dir.error());
    return ValueOrStop(cache::NewFileSystemCache(*dir));
  });
  access_cache = Lazy<cache::AccessCache>([this] {
    // Fetched as a statement of its own, so the library is opened before the file cache is made;
    // within one call the order of evaluating arguments is unspecified.
    const std::shared_ptr<db::Repo>& r = repo.Get();
    return cache::NewAccessCache(r, file_cache.Get(), *logger.Get());
  });
  location_indexer = Lazy<search::Indexer>([this] {
    // The tagger has already requested geo_hashes, so the Get below returns the same retriever and
    // both work on one memory cache.
    const std::shared_ptr<geocoding::GeoTaggerService>& tagger = geo_tagger.Get();
    return std::make_shared<search::LocationIndexer>(tagger, geo_hashes.Get(), *logger.Get());
  });
  date_indexer = Lazy<search::Indexer>([] { return std::make_shared<search::DateIndexer>(); });
  // access_cache is passed as the Lazy itself, not as its component, so this supplier does not
  // force the cache into being; MediaProviderFor can request it.
  media_provider = Lazy<platform::Provider>(
      [this] { return MediaProviderFor(platform_, access_cache, *logger.Get()); });
  originals = Lazy<ProviderOriginals>(
      [this] { return std::make_shared<ProviderOriginals>(media_provider.Get()); });
  // The indexer gets the reader without a share in its ownership. That is why originals is a
  // member of its own, declared before keyword_indexer and so destroyed after it.
  keyword_indexer = Lazy<search::Indexer>(
      [this] { return std::make_shared<search::KeywordIndexer>(*originals.Get()); });
  camera_indexer = Lazy<search::Indexer>([] { return std::make_shared<search::CameraIndexer>(); });
  thumbnails = Lazy<media_cache::ThumbnailCacheProvider>([this] {
    const std::shared_ptr<cache::AccessCache>& c = access_cache.Get();
    const std::shared_ptr<db::Repo>& r = repo.Get();
    const std::shared_ptr<api::ApiClient>& a = api_client.Get();
    const std::shared_ptr<platform::Provider>& m = media_provider.Get();
    return std::make_shared<media_cache::ThumbnailCacheProvider>(
        c, r, a, m, ConnectionType(), logger.Get()->With("component", "cache"));
  });
  web_service = Lazy<webservice::MediaWebService>([this] {
    webservice::MediaSources sources;
    sources.repo = repo.Get();
    sources.api = api_client.Get();
    sources.cache = access_cache.Get();
    sources.thumbnails = thumbnails.Get();
    sources.connection_type = ConnectionType();
    std::shared_ptr<webservice::MediaWebService> service = ValueOrStop(BX_MEDIA(
        webservice::NewMediaWebService)(std::move(sources), *logger.Get(), webservice::kJoinLimit));
    return service;
  });
  // Keeps a copy of all the options, since AiIndexers needs them when the index is first
  // requested.
  index_service = Lazy<search::IndexService>([this, options] {
    // A braced list is evaluated from left to right, so the indexers are made in the order in
    // which they are listed. The AI indexers are appended behind them.
    std::vector<std::shared_ptr<search::Indexer>> list = {
        date_indexer.Get(), location_indexer.Get(), keyword_indexer.Get(), camera_indexer.Get()};
    for (auto& indexer : AiIndexers(options)) list.push_back(std::move(indexer));
    const std::shared_ptr<db::Repo>& r = repo.Get();
    const base::Logger& log = *logger.Get();
    const i18n::Translations& t = *translations.Get();
    // Used only when the host cannot tell its count: a host reporting 8 gets 8 workers, a failing
    // call gets 2 and a warning.
    int workers = 2;
    if (auto count = platform_->GetWorkerCount()) {
      workers = *count;
    } else {
      log.Warn("failed to get worker count, using default", "err", count.error().Message());
    }
    return std::make_shared<search::IndexService>(*r, log, t, std::move(list), workers);
  });
  // The client beneath takes its address from the stored environment; `environment` goes to the
  // account service alone.
  account = Lazy<account::Service>([this, environment = options.environment] {
    const std::shared_ptr<api::ApiClient>& a = api_client.Get();
    const std::shared_ptr<db::Repo>& r = repo.Get();
    const std::shared_ptr<cache::AccessCache>& c = access_cache.Get();
    return ValueOrStop(account::NewService(a, r, c, *logger.Get(), environment));
  });
  remote_sync = Lazy<sync::RemoteSyncService>([this] {
    // Requests the index service too, so asking for the sync builds the indexers as well.
    sync::SyncServices services{api_client.Get(), repo.Get(), *logger.Get(), access_cache.Get(),
                                index_service.Get()};
    return std::make_shared<sync::RemoteSyncService>(std::move(services));
  });
  uploads = Lazy<upload::UploadService>([this] {
    const base::Logger& log = *logger.Get();
    // The fallback differs from the index's 2, but a reported count serves both: with 8, uploads
    // also run with 8.
    int concurrency = 5;
    if (auto count = platform_->GetWorkerCount()) {
      concurrency = *count;
    } else {
      log.Warn("failed to get worker count for upload concurrency, using default", "err",
               count.error().Message());
    }
    const std::shared_ptr<db::Repo>& r = repo.Get();
    const std::shared_ptr<platform::Provider>& m = media_provider.Get();
    return std::make_shared<upload::UploadService>(r, log, upload_client_, m, api_client.Get(),
                                                   platform_, std::make_shared<RaduSidecarReader>(),
                                                   concurrency);
  });
  search = Lazy<search::SearchService>([this] {
    const std::shared_ptr<db::Repo>& r = repo.Get();
    const base::Logger& log = *logger.Get();
    // Searches through the same index service that the sync is given, passed without a share in
    // its ownership.
    return std::make_shared<search::SearchService>(*r, log, *index_service.Get());
  });
  face_clusters = Lazy<face::ClusterService>([this] {
    const std::shared_ptr<db::Repo>& r = repo.Get();
    const std::shared_ptr<media_cache::ThumbnailCacheProvider>& t = thumbnails.Get();
    const base::Logger& log = *logger.Get();
    return std::make_shared<face::ClusterService>(*r, *t, *platform_, log, *translations.Get());
  });
}

}  // namespace brendolax::app
