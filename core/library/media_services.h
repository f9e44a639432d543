// What the media addresses and the cache requests work with beyond the
// library's services: the host, the representation and thumbnail providers, the
// local media web service's address, and the current cache worker. Built from a
// core's pieces by MediaServicesOf; tests fill it with their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/app/cache_queue.h"
#include "core/app/components.h"
#include "core/library/service_address.h"
#include "core/media_cache/thumbnail_provider.h"
#include "core/platform/platform.h"
#include "core/platform/provider/provider.h"

namespace brendolax::library {

struct MediaServices {
  platform::Platform &host;
  platform::Provider &provider;
  media_cache::ThumbnailProvider &thumbnails;
  // The address of the local media web service, which the first call starts.
  std::function<WebServiceAddress()> web;
  // Queues a request on the current cache worker; nothing when there is none.
  std::function<void(int64_t id, std::string rep, bool deferred)> request_cache;
  // Returns once the current worker has no immediate request queued or running.
  std::function<void()> wait_cache_requests;
};

// The core's: its timed host, its providers, its web service, and the worker it
// holds at the moment of each request (a logout replaces it).
MediaServices MediaServicesOf(const app::Components &core, app::CacheQueue &cache);

}  // namespace brendolax::library
