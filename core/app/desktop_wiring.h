// The parts of the container that depend on the kind of host: the
// representation provider and the AI indexers, for the desktop host (the only
// kind this system builds).
#pragma once

#include <memory>
#include <string_view>

#include "core/base/log.h"
#include "core/cache/access_cache.h"
#include "core/platform/platform.h"
#include "core/platform/provider/provider.h"

namespace brendolax::app {

template <class T>
class Lazy;

// "desktop…" or "cli…", case included.
bool IsDesktopName(std::string_view name);

// Prepares a desktop host for model runs: the ONNX Runtime library path and a
// runner, unless it has one already. Any other host is left alone; it never
// fails.
void InitializeDesktopPlatform(platform::Platform* host);

// The representation provider over the timed host, reading originals through
// the desktop host itself. Stops with "unsupported platform" for a host that is
// not a desktop one, and when a desktop-named host is not the timed decorator
// over one.
std::shared_ptr<platform::Provider> MediaProviderFor(
    const std::shared_ptr<platform::Platform>& timed, Lazy<cache::AccessCache>& cache,
    const base::Logger& logger);

}  // namespace brendolax::app
