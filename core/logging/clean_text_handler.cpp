/*
 * Puts a cleaning step in front of a plain TextHandler, so values have passed SanitizeLogValue
 * before they are formatted and reach the writer.
 */
#include "core/logging/clean_text_handler.h"

#include "core/base/clean_handler.h"
#include "core/logging/redact.h"

namespace brendolax::logging {

std::shared_ptr<base::Handler> NewCleanTextHandler(base::LineWriter writer,
                                                   std::shared_ptr<const base::LevelVar> level) {
  return base::NewCleaningHandler(
      std::make_shared<base::TextHandler>(std::move(writer), std::move(level)), &SanitizeLogValue);
}

}  // namespace brendolax::logging
