// Fuzz target over the MP4 box reader and the segment plan: any input must end in a
// value or an error, never a crash, a hang or a read outside its bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/platform/mp4ffseg/testing/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)brendolax::mp4ffseg::CheckBoxesAndPlan(std::span(data, size));
  return 0;
}
