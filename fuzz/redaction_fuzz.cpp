// Redaction of logged values: a key (up to the first NUL) and its text. A value under a
// sensitive key never comes out as it went in.
#include "core/logging/redact.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string_view key = input.TakeField();
  const std::string_view text = input.rest();
  const std::string cleaned = logging::SanitizeLogValue(key, text);
  if (logging::IsSensitiveLogKey(key)) BX_FUZZ_CHECK(cleaned == logging::kRedacted);
  (void)logging::SanitizeLogValue("message", text);
  return 0;
}
