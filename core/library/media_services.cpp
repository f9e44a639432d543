/*
 * Gathers from the components and the cache queue what media addressing works with; the callbacks
 * hold references to both and look up the web service or pass on the request at each call, so both
 * must outlive the returned value.
 */
#include "core/library/media_services.h"

namespace brendolax::library {

MediaServices MediaServicesOf(const app::Components &components, app::CacheQueue &cache) {
  return MediaServices{
      .host = *components.timed_host(),
      .provider = *components.media_provider(),
      .thumbnails = *components.thumbnails(),
      .web =
          [&components] {
            webservice::MediaWebService &web = components.web_service();
            return WebServiceAddress{web.BaseUrl(), web.Secret()};
          },
      .request_cache =
          [&cache](int64_t id, std::string rep, bool deferred) {
            if (deferred) {
              cache.RequestCacheDeferred(id, std::move(rep));
            } else {
              cache.RequestCache(id, std::move(rep));
            }
          },
      .wait_cache_requests = [&cache] { cache.WaitForCacheRequests(); },
  };
}

}  // namespace brendolax::library
