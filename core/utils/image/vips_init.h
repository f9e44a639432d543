// Starting libvips once per process, from whichever thread needs it first.
#pragma once

#include <string_view>
#include <vips/vips8>

#include "core/base/error.h"

namespace brendolax::utils {

// Starts libvips on the first call; later calls return the first call's outcome. Its
// messages (warnings about damaged files above all) go to the default logger.
base::Result<> InitVips();

// The error of a failed libvips operation: "<what>: <libvips's message>". Empties
// libvips's message buffer, so the next failure carries only its own message.
base::Error VipsError(std::string_view what, const vips::VError& e);

}  // namespace brendolax::utils
