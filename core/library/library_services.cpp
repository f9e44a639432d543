/*
 * Builds the library's service bundle from the core's components, whose repository, cache and API
 * client must exist by then because they are dereferenced here.
 */
#include "core/library/library_services.h"

#include "core/intake/background_runs.h"

namespace brendolax::library {

// The callbacks keep `runs` and the hub by reference, so both must outlive the bundle and its
// copies; the logger is captured by value.
LibraryServices LibraryServicesOf(const app::Components &components, app::Runs &runs) {
  return LibraryServices{
      .repo = *components.repo(),
      .translations = components.translations(),
      .hub = components.hub(),
      .cache = *components.cache(),
      .search = components.search_service(),
      .api = *components.api_client(),
      .crash = components.crash_handler(),
      .logger = components.logger(),
      .start_sync =
          [&runs, &hub = components.hub(), logger = components.logger()] {
            intake::CoreBackgroundRuns(runs, hub, logger).StartSync();
          },
      .go =
          [&runs](std::function<void()> f) {
            return runs.threads().Go([f = std::move(f)](const base::Context &) { f(); });
          },
      .remove_from_upload_queue = [](int64_t) {},
  };
}

}  // namespace brendolax::library
