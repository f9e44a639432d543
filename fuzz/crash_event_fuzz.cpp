// A crash-event file as an earlier run, or anyone who could write to the folder, left
// it. Whatever decodes encodes to an event that decodes and encodes to the same text.
#include "core/crash/crash_event.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto event = crash::DecodeCrashEvent(text);
  if (!event) return 0;
  const std::string encoded = crash::EncodeCrashEvent(*event);
  const auto again = crash::DecodeCrashEvent(encoded);
  BX_FUZZ_CHECK(again.has_value());
  BX_FUZZ_CHECK(crash::EncodeCrashEvent(*again) == encoded);
  (void)crash::EncodeCrashEventsRequest(std::span(&*event, 1));
  return 0;
}
