// What the local web service's handlers read from, apart from the handlers so that the
// code that builds the service does not parse the HTTP library.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/api/api_client.h"
#include "core/cache/cache.h"
#include "core/db/repo/repo.h"
#include "core/media_cache/thumbnail_provider.h"

namespace brendolax::webservice {

// What the handlers read from.
struct MediaSources {
  std::shared_ptr<db::Repo> repo;
  std::shared_ptr<api::ApiClient> api;
  std::shared_ptr<cache::Cache> cache;
  std::shared_ptr<media_cache::ThumbnailProvider> thumbnails;  // none: faces answer 500
  // "offline" keeps every request for an item not cached away from the service.
  std::function<std::string()> connection_type;
};

}  // namespace brendolax::webservice
