// RFC 3339 times from the service and the store, and durations of any count: a parsed
// time formats to a text that parses to the same instant, and no value overflows.
#include <cstring>

#include "core/base/time.h"
#include "fuzz/harness.h"

using namespace brendolax;

namespace {

int64_t Int64At(std::string_view bytes) {
  int64_t value = 0;
  std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto time = base::Time::ParseRFC3339(text)) {
    for (const int digits : {-1, 0, 3, 9}) {
      const auto back = base::Time::ParseRFC3339(time->FormatRFC3339(digits));
      BX_FUZZ_CHECK(back.has_value());
      if (digits == -1 || digits == 9) BX_FUZZ_CHECK(*back == *time);
    }
    (void)time->Civil();
    (void)time->UTC().Civil();
  }
  const int64_t count = Int64At(text);
  (void)base::FormatDuration(base::Duration(count));
  const auto at = base::Time::FromUnix(count / 1000, count % 1000);
  (void)at.FormatRFC3339();
  (void)at.Sub(base::Time());
  return 0;
}
