// The imported file of a medium lent to whoever takes ownership of a reader
// (the upload set, the transfer): reading, rewinding and the size go to the
// source's reader; closing and releasing end only the loan, since the source
// releases its reader itself.
#pragma once

#include <memory>

#include "core/media/read_closer_with_size.h"

namespace brendolax::upload {

class BorrowedOriginal final : public media::ReadCloserWithSize {
 public:
  explicit BorrowedOriginal(media::ReadCloserWithSize& reader) : reader_(reader) {}

  base::Result<size_t> Read(std::span<uint8_t> buffer) override {
    if (closed_) return base::Error("read of a closed original");
    return reader_.Read(buffer);
  }
  base::Result<> Close() override {
    closed_ = true;
    return base::Ok();
  }
  base::Result<> Release() override { return Close(); }
  base::Result<> Reset() override { return reader_.Reset(); }
  int64_t Size() const override { return reader_.Size(); }

 private:
  media::ReadCloserWithSize& reader_;
  bool closed_ = false;
};

inline media::ReadCloserWithSizePtr Borrow(media::ReadCloserWithSize& reader) {
  return std::make_unique<BorrowedOriginal>(reader);
}

}  // namespace brendolax::upload
