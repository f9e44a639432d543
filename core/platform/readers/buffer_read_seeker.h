// The first bytes of a stream held in memory as a seekable reader, for consumers that
// need random access to a medium whose reader cannot seek (a zip member). The caller
// bounds the size, since the bytes are held whole.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/base/error.h"
#include "core/base/io.h"
#include "core/media/seeker.h"

namespace brendolax::platform {

class BytesReadSeeker final : public base::Reader, public media::Seeker {
 public:
  explicit BytesReadSeeker(std::vector<uint8_t> data) : data_(std::move(data)) {}

  base::Result<size_t> Read(std::span<uint8_t> buffer) override;
  // Any offset at or above 0, also past the end (where reading gives nothing).
  base::Result<int64_t> Seek(int64_t offset, media::Whence whence) override;
  int64_t Size() const { return static_cast<int64_t>(data_.size()); }

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

// A reader over at most the first `n` bytes of `stream` (none for n <= 0), at its first
// byte; what lies beyond stays unread in the stream. A read error fails with
// "failed to read: %w".
base::Result<std::unique_ptr<BytesReadSeeker>> GetBufferReadSeeker(base::Reader& stream, int64_t n);

}  // namespace brendolax::platform
