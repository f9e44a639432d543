// The platform's seekable readers seen as the seekable streams that the MP4 and XMP
// walks take, and a reader that lends a stream to a consumer that would own it.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/io.h"
#include "core/media/seeker.h"
#include "core/platform/mp4ffseg/read_seeker.h"

namespace brendolax::platform {

class MediaReadSeeker final : public mp4ffseg::ReadSeeker {
 public:
  MediaReadSeeker(base::Reader& reader, media::Seeker& seeker) : reader_(reader), seeker_(seeker) {}

  base::Result<size_t> Read(std::span<uint8_t> buffer) override { return reader_.Read(buffer); }
  base::Result<int64_t> Seek(int64_t offset, mp4ffseg::Whence whence) override {
    const media::Whence w = whence == mp4ffseg::Whence::kStart     ? media::Whence::kStart
                            : whence == mp4ffseg::Whence::kCurrent ? media::Whence::kCurrent
                                                                   : media::Whence::kEnd;
    return seeker_.Seek(offset, w);
  }

 private:
  base::Reader& reader_;
  media::Seeker& seeker_;
};

// Reads from a stream that someone else owns and closes.
class BorrowedReader final : public base::Reader {
 public:
  explicit BorrowedReader(base::Reader& reader) : reader_(reader) {}
  base::Result<size_t> Read(std::span<uint8_t> buffer) override { return reader_.Read(buffer); }

 private:
  base::Reader& reader_;
};

}  // namespace brendolax::platform
