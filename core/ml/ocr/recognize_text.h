// One recognition of an image file's text with an engine of the pool, in the media module.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"

namespace brendolax::ml {

class EnginePool;

// A pool keeping at most `max_idle` engines between recognitions.
std::shared_ptr<EnginePool> NewEnginePool(size_t max_idle);

// Every recognised line of the image, in reading order, joined by "|||"; empty when the image
// has none. An unreadable file, an image that does not decode and a recognition that fails are
// errors. The engine stops at the next word once `ctx` has ended.
base::Result<std::string> RecognizeText(const base::Context& ctx, EnginePool& engines,
                                        const std::string& path, const base::Logger& logger);

}  // namespace brendolax::ml
