/*
 * Reads locale and zone offset from the process environment and C library, and turns a processor
 * count into a worker count.
 */
#include "core/platform/desktop/host_facts.h"

#include <cstdlib>
#include <ctime>

namespace brendolax::platform {

std::string LocaleFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "en_US";
}

int CurrentUtcOffsetMinutes() {
  // localtime_r need not reread TZ by itself.
  tzset();
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // For example, 19800 seconds give 330 minutes.
  return static_cast<int>(local.tm_gmtoff / 60);
}

int WorkerCountFor(unsigned processors) {
  // A count of 0, meaning unknown, also gives 2.
  return processors < 2 ? 2 : static_cast<int>(processors);
}

}  // namespace brendolax::platform
