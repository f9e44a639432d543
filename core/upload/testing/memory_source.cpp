/*
 * Serves a string as a medium's file by moving a position through it; a read at the end gives 0
 * bytes.
 */
#include "core/upload/testing/memory_source.h"

#include <algorithm>
#include <cstring>

namespace brendolax::upload::testing {

base::Result<size_t> MemorySource::Read(std::span<uint8_t> buffer) {
  if (closed_) return base::Error("read from a closed source");
  if (fail_after && position_ >= *fail_after) return base::Error("read failed: input/output error");
  size_t n = std::min(buffer.size(), content_.size() - position_);
  // Bytes before the failure point still arrive: with fail_after at 10 and longer content, a
  // 64-byte read gives 10 bytes and the next one fails.
  if (fail_after) n = std::min(n, *fail_after - position_);
  std::memcpy(buffer.data(), content_.data() + position_, n);
  position_ += n;
  return n;
}

base::Result<> MemorySource::Close() {
  closed_ = true;
  return base::Ok();
}

base::Result<> MemorySource::Reset() {
  if (after_reset) content_ = *after_reset;
  position_ = 0;
  return base::Ok();
}

media::ReadCloserWithSizePtr OpenMemory(std::string content) {
  return std::make_unique<MemorySource>(std::move(content));
}

}  // namespace brendolax::upload::testing
