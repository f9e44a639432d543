/*
 * Detects an image stream's format from one initial read, then lets a decoder see the stream from
 * its start again by serving those bytes before the rest.
 */
#include "core/platform/resize/head.h"

#include <algorithm>

#include "core/utils/image/format_detect.h"

namespace brendolax::platform {

base::Result<StreamHead> ReadHead(base::Reader& in, std::string_view file_type) {
  StreamHead head;
  head.bytes.resize(kFirstReadSize);
  const size_t n = BX_TRY(in.Read(head.bytes));
  // Trimmed before detection, which would otherwise see zero filler after a short read.
  head.bytes.resize(n);
  head.format = utils::DetectFormatFromHead(file_type, head.bytes);
  return head;
}

bool IsGeneralFormat(std::string_view f) {
  return f == "png" || f == "jpg" || f == "jpeg" || f == "gif" || f == "bmp" || f == "tiff";
}

bool IsHeifFormat(std::string_view f) { return f == "heic" || f == "heif"; }

base::Result<size_t> ReplayReader::Read(std::span<uint8_t> buffer) {
  // A read does not span head and rest, so it may give fewer bytes than asked for.
  if (head_.empty()) return rest_.Read(buffer);
  const size_t n = std::min(buffer.size(), head_.size());
  std::copy_n(head_.begin(), n, buffer.begin());
  head_ = head_.subspan(n);
  return n;
}

base::Result<std::vector<uint8_t>> ReadAll(base::Reader& in) {
  constexpr size_t kChunk = 64 * 1024;
  std::vector<uint8_t> all;
  for (;;) {
    const size_t used = all.size();
    all.resize(used + kChunk);
    const auto n = in.Read(std::span(all).subspan(used));
    if (!n) return n.error();
    all.resize(used + *n);
    // A read of zero bytes counts as the end; a short one does not.
    if (*n == 0) return all;
  }
}

}  // namespace brendolax::platform
