// What the streams of the sync service work with: the service client, the repository,
// the logger, the media cache (to drop a deleted medium's representations) and the
// index service (for the time labels of pulled media). All outlive every pull and push.
#pragma once

#include <memory>

#include "core/api/api_client.h"
#include "core/base/log.h"
#include "core/cache/access_cache.h"
#include "core/db/repo/repo.h"
#include "core/search/index_service.h"

namespace brendolax::sync {

struct SyncServices {
  std::shared_ptr<const api::ApiClient> client;
  std::shared_ptr<db::Repo> repo;
  base::Logger logger;
  std::shared_ptr<cache::AccessCache> cache;
  std::shared_ptr<search::IndexService> index;
};

}  // namespace brendolax::sync
