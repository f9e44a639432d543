/*
 * Gathers from one core what media addressing works with: the providers are bound at once, while
 * the callbacks keep a reference to the core and ask it anew on each call, so the core must
 * outlive the result.
 */
#include "core/library/media_parts.h"

namespace brendolax::library {

MediaParts MediaPartsOf(app::Core &core) {
  return MediaParts{
      .host = *core.timed_host(),
      .provider = *core.media_provider(),
      .thumbnails = *core.thumbnails(),
      .web =
          [&core] {
            webservice::MediaWebService &web = core.web_service();
            return WebServiceAddress{web.BaseUrl(), web.Secret()};
          },
      .request_cache =
          [&core](int64_t id, std::string rep, bool deferred) {
            if (deferred) {
              core.RequestCacheDeferred(id, std::move(rep));
            } else {
              core.RequestCache(id, std::move(rep));
            }
          },
      .wait_cache_requests = [&core] { core.WaitForCacheRequests(); },
  };
}

}  // namespace brendolax::library
