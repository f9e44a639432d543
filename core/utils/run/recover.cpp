/*
 * Keeps the error for stopped operations as one static object, and reports the exception being
 * handled: message to the default logger, stack to standard error.
 */
#include "core/utils/run/recover.h"

#include <unistd.h>

#include "core/base/text_handler.h"

namespace brendolax::utils {

const base::Error& ErrStopped() {
  static const base::Error e("operation stopped");
  return e;
}

std::string ReportCaughtFailure() {
  base::CaughtFailure failure = base::DescribeCaughtFailure();
  base::DefaultLogger().Error("💥💥💥 recovering from panic", "err", failure.message);
  base::FdLineWriter(STDERR_FILENO)(failure.stack);
  return failure.message;
}

}  // namespace brendolax::utils
