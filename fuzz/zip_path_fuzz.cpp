// References to zip members as imports store them: any path splits or not without a
// fault. Member names are taken literally (a member may be named "..\x" inside its
// archive), so the only property is that every path gives an answer.
#include "core/platform/readers/zip_path.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  if (const auto split = platform::SplitZipPath(path)) {
    BX_FUZZ_CHECK(split->archive.ends_with(".zip"));
    (void)platform::ZipMemberName(split->member);
  }
  (void)platform::ZipMemberName(path);
  return 0;
}
