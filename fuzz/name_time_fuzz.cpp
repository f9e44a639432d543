// Capture times read from file names: a time found is a real calendar time.
#include "core/utils/time/name_time.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  if (const auto time = utils::ExtractTimeFromName(name)) {
    const base::CivilTime civil = time->Civil();
    BX_FUZZ_CHECK(civil.month >= 1 && civil.month <= 12 && civil.day >= 1 && civil.day <= 31);
    BX_FUZZ_CHECK(civil.hour < 24 && civil.minute < 60 && civil.second < 60);
  }
  return 0;
}
