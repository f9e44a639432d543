// The stream over one medium's bytes that the platform's readers hand out: it reads on
// from its position, rewinds to the first byte, knows its total size, and on release
// gives up everything it holds (a temporary copy included).
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/error.h"
#include "core/base/io.h"

namespace brendolax::media {

class ReadCloserWithSize : public base::Reader {
 public:
  // Closes the stream; reading afterwards fails.
  virtual base::Result<> Close() = 0;
  // Closes the stream and removes whatever the reader made for it.
  virtual base::Result<> Release() = 0;
  // Goes back to the first byte.
  virtual base::Result<> Reset() = 0;
  // The total number of bytes of the stream.
  virtual int64_t Size() const = 0;
};

using ReadCloserWithSizePtr = std::unique_ptr<ReadCloserWithSize>;

}  // namespace brendolax::media
