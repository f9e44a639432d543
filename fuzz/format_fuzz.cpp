// The printf-style verbs with a format from the input over one argument of every kind:
// any format gives a text, bounded by its widths and precisions, without a fault.
#include "core/base/error.h"
#include "core/base/format.h"
#include "core/base/time.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view format(reinterpret_cast<const char*>(data), size);
  const base::Error error("failed to open \"x\"");
  const base::FormatArg args[] = {"text",
                                  int64_t{-9223372036854775807 - 1},
                                  uint64_t{18446744073709551615u},
                                  -0.0,
                                  1e308,
                                  true,
                                  'c',
                                  error,
                                  base::Duration(1500),
                                  base::Time::FromUnix(1, 5, 3600)};
  const base::Error* wrapped = nullptr;
  const std::string out = base::VSprintf(format, args, &wrapped);
  // Each byte of the format adds at most one capped width or precision of output.
  BX_FUZZ_CHECK(out.size() <= (size + 1) * 2'000'100);
  return 0;
}
