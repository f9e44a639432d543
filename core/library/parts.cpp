/*
 * Fills Parts with a core's own components and with callbacks that hold the core by reference, so
 * the core must outlive the result and its copies.
 */
#include "core/library/parts.h"

#include "core/intake/background_runs.h"

namespace brendolax::library {

Parts PartsOf(app::Core &core) {
  // The repository, cache and API client are dereferenced here and must already exist.
  return Parts{
      .repo = *core.repo(),
      .translations = core.translations(),
      .hub = core.hub(),
      .cache = *core.cache(),
      .search = core.search_service(),
      .api = *core.api_client(),
      .crash = core.crash_handler(),
      .logger = core.logger(),
      .start_sync = [&core] { intake::CoreBackgroundRuns(core).StartSync(); },
      .go =
          [&core](std::function<void()> f) {
            return core.tasks().Go([f = std::move(f)](const base::Context &) { f(); });
          },
      .remove_from_upload_queue = [](int64_t) {},
  };
}

} // namespace brendolax::library
