/*
 * Turns display names into the representation names the worker knows and queues them, immediately
 * or deferred, through one shared path. It also wraps Supply as the callback the worker runs.
 */
#include "core/library/cache_requests.h"

#include "core/library/representation_names.h"

namespace brendolax::library {

void CacheRequests::RequestCache(int64_t id, std::string_view display_name) {
  Request(id, display_name, false);
}

void CacheRequests::RequestCacheDeferred(int64_t id, std::string_view display_name) {
  Request(id, display_name, true);
}

void CacheRequests::Request(int64_t id, std::string_view display_name, bool deferred) {
  parts_.crash.Protect([&] {
    // Logged before the name is checked, so a rejected request still shows which lane it asked
    // for.
    parts_.logger.Debug("called RequestCache", "id", id, "rep", display_name, "deferred", deferred);
    auto rep = ImageRepresentation(display_name);
    if (!rep) {
      parts_.logger.Error("requested invalid cache representation", "rep", display_name, "id", id);
      return;
    }
    media_.request_cache(id, std::move(*rep), deferred);
  });
}

cache::Supplier CacheRequests::Supplier() {
  return [this](const base::Context &ctx, const cache::Request &request) {
    return Supply(ctx, request);
  };
}

}  // namespace brendolax::library
