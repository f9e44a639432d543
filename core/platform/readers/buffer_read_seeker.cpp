/*
 * Copies a bounded prefix of a forward-only stream into a vector, then serves reads and seeks from
 * that copy through a single position.
 */
#include "core/platform/readers/buffer_read_seeker.h"

#include <algorithm>
#include <cstring>

#include "core/base/format.h"

namespace brendolax::platform {

base::Result<size_t> BytesReadSeeker::Read(std::span<uint8_t> buffer) {
  // Must precede the subtraction below, which would go negative after a seek past the end and
  // become a huge count.
  if (position_ >= Size()) return size_t{0};
  const size_t n = std::min(buffer.size(), static_cast<size_t>(Size() - position_));
  std::memcpy(buffer.data(), data_.data() + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

base::Result<int64_t> BytesReadSeeker::Seek(int64_t offset, media::Whence whence) {
  const int64_t base = whence == media::Whence::kStart     ? 0
                       : whence == media::Whence::kCurrent ? position_
                                                           : Size();
  const int64_t target = base + offset;
  // With 10 bytes held, -4 from the end gives 6, while -11 fails and leaves the position
  // unchanged.
  if (target < 0) return base::Error("seek: negative position");
  position_ = target;
  return target;
}

base::Result<std::unique_ptr<BytesReadSeeker>> GetBufferReadSeeker(base::Reader& stream,
                                                                   int64_t n) {
  std::vector<uint8_t> data;
  if (n > 0) {
    // Grows with what arrives, so a large bound costs nothing for a short stream.
    constexpr size_t kChunk = 64 * 1024;
    const auto limit = static_cast<size_t>(n);
    while (data.size() < limit) {
      const size_t had = data.size();
      // A limit of 100000 asks for 65536 bytes first, then, if all arrived, for the remaining
      // 34464.
      data.resize(had + std::min(kChunk, limit - had));
      base::Result<size_t> got = stream.Read(std::span(data).subspan(had));
      if (!got) return base::Errorf("failed to read: %w", got.error());
      // Cuts off the part a short read left unfilled, so the next read continues right after the
      // received bytes.
      data.resize(had + *got);
      if (*got == 0) break;
    }
  }
  return std::make_unique<BytesReadSeeker>(std::move(data));
}

}  // namespace brendolax::platform
