// Lines of the log file as the reader takes them apart: any line gives a level, a time
// and a message without a fault.
#include "core/logging/log_reader.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    (void)logging::ParseLogLevel(line);
    (void)logging::ParseLogTime(line);
    (void)logging::ParseLogMessage(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return 0;
}
