// What the library's operations work with: the components of the shared core,
// and the requests the layers above answer (start a sync, drop a medium from
// the upload queue's screen). Built from a core by PartsOf; tests fill it with
// their own.
#pragma once

#include <cstdint>
#include <functional>

#include "core/api/api_client.h"
#include "core/app/core.h"
#include "core/app/observer_hub.h"
#include "core/base/log.h"
#include "core/cache/cache.h"
#include "core/crash/crash_handler.h"
#include "core/db/repo/repo.h"
#include "core/i18n/translations.h"
#include "core/search/search_service.h"

namespace brendolax::library {

struct Parts {
  db::Repo &repo;
  const i18n::Translations &translations;
  app::ObserverHub &hub;
  cache::Cache &cache;
  search::SearchService &search;
  api::ApiClient &api;
  crash::CrashHandler &crash;
  base::Logger logger;
  // Starts the background sync unless one runs, and returns at once.
  std::function<void()> start_sync;
  // Runs `f` on a thread of its own that the owner joins at close; false, running
  // nothing, once the owner is closing.
  std::function<bool(std::function<void()> f)> go;
  // Takes a medium off the upload queue's screen.
  std::function<void(int64_t id)> remove_from_upload_queue;
};

// The parts of the core: the sync is the intake's start of the core's guarded
// sync run, threads belong to its task group, and nothing shows the
// upload queue until `remove_from_upload_queue` is set.
Parts PartsOf(app::Core &core);

} // namespace brendolax::library
