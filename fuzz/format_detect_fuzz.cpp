// Photo formats decided from a file's first bytes and its extension (the input's first
// field): every head gives a name, read through the stream or from memory alike.
#include <sstream>

#include "core/utils/image/format_detect.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string_view extension = input.TakeField();
  const std::string_view bytes = input.rest();
  const std::span head(reinterpret_cast<const uint8_t*>(bytes.data()),
                       std::min(bytes.size(), utils::kFormatHeadSize));
  const std::string from_head = utils::DetectFormatFromHead(extension, head);
  std::istringstream stream{std::string(bytes)};
  const auto from_stream = utils::DetectFormat(extension, stream);
  BX_FUZZ_CHECK(from_stream && *from_stream == from_head);
  (void)utils::DetectISOImageFormat(head);
  (void)utils::MapImageFormatToImageMeta(extension);
  return 0;
}
