/*
 * Turns the exception being handled into a message, logs it, writes its stack to standard error
 * and returns the message.
 */
#include "core/utils/recover.h"

#include <unistd.h>

#include "core/base/text_handler.h"

namespace brendolax::utils::detail {

std::string ReportCaughtStop() {
  std::string what;
  std::string stack;
  try {
    // Needs an exception in flight: without one, this rethrow terminates the program.
    throw;
  } catch (const base::Stop& stop) {
    what = stop.Message();
    stack = stop.Stack();
  } catch (...) {
    what = base::DescribeCurrentException();
    stack = base::CurrentStack(1);
  }
  base::DefaultLogger().Error("💥💥💥 recovering from panic", "err", what);
  base::FdLineWriter(STDERR_FILENO)(stack);
  return what;
}

}  // namespace brendolax::utils::detail
