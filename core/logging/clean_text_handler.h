// key=value lines (the standard text form) with the same secret removal as the
// redacting handler: what the command line prints on standard output.
#pragma once

#include <memory>

#include "core/base/log.h"
#include "core/base/text_handler.h"

namespace brendolax::logging {

std::shared_ptr<base::Handler> NewCleanTextHandler(base::LineWriter writer,
                                                   std::shared_ptr<const base::LevelVar> level);

}  // namespace brendolax::logging
