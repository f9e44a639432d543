// A medium's file in memory for the transfer's tests: it can change its bytes when it
// is rewound, or fail a read once a number of bytes were read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/media/read_closer_with_size.h"

namespace brendolax::upload::testing {

class MemorySource : public media::ReadCloserWithSize {
 public:
  explicit MemorySource(std::string content) : content_(std::move(content)) {}

  // From the next rewind on, the source yields `content` (same size or not).
  std::optional<std::string> after_reset;
  // Reads fail once this many bytes were read since the last rewind.
  std::optional<size_t> fail_after;

  base::Result<size_t> Read(std::span<uint8_t> buffer) override;
  base::Result<> Close() override;
  base::Result<> Release() override { return Close(); }
  base::Result<> Reset() override;
  // The size it was made with.
  int64_t Size() const override { return size_; }

  bool closed() const { return closed_; }

 private:
  std::string content_;
  int64_t size_ = static_cast<int64_t>(content_.size());
  size_t position_ = 0;
  bool closed_ = false;
};

// An opener of an UploadFile over a fresh MemorySource with `content`.
media::ReadCloserWithSizePtr OpenMemory(std::string content);

}  // namespace brendolax::upload::testing
