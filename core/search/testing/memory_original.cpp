/*
 * Serves test files from a map as readers over the stored strings, sharing the caller's counters
 * by reference so that a test can see reads, resets and release after the reader is gone.
 */
#include "core/search/testing/memory_original.h"

#include <algorithm>
#include <cstring>

namespace brendolax::search::testing {

base::Result<size_t> MemoryOriginal::Read(std::span<uint8_t> buffer) {
  // The whole read fails before a byte is copied: with an offset of 10, a 4-byte read at 8 fails,
  // while a 2-byte read there passes.
  if (fail_from_ && at_ + buffer.size() > *fail_from_) return base::Error("input/output error");
  const size_t n = std::min(buffer.size(), bytes_.size() - at_);
  std::memcpy(buffer.data(), bytes_.data() + at_, n);
  at_ += n;
  read_ += static_cast<int64_t>(n);
  return n;
}

base::Result<> MemoryOriginal::Release() {
  released_ = true;
  return base::Ok();
}

base::Result<> MemoryOriginal::Reset() {
  at_ = 0;
  ++resets_;
  return base::Ok();
}

base::Result<media::ReadCloserWithSizePtr> MemoryOriginals::GetOriginalReader(
    std::string_view path) {
  const auto it = files.find(std::string(path));
  if (it == files.end()) return base::Error("no such file");
  released = false;
  auto reader = std::make_unique<MemoryOriginal>(it->second, read, resets, released);
  if (fail_reads_from) reader->FailFrom(*fail_reads_from);
  return reader;
}

}  // namespace brendolax::search::testing
