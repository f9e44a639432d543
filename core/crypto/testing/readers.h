// Streams with awkward behaviour, for tests of code that consumes a base::Reader.
#pragma once

#include <cstddef>
#include <optional>

#include "core/base/error.h"
#include "core/base/io.h"
#include "core/crypto/bytes.h"

namespace brendolax::crypto::testing {

// Yields the bytes at most `step` at a time (short reads are legal and must be
// handled), then fails with `error` if one is given, else ends.
class ChunkedReader : public base::Reader {
 public:
  ChunkedReader(ByteView data, size_t step, std::optional<base::Error> error = std::nullopt)
      : data_(data), step_(step), error_(std::move(error)) {}
  base::Result<size_t> Read(std::span<uint8_t> buffer) override;

 private:
  ByteView data_;
  size_t step_;
  std::optional<base::Error> error_;
};

}  // namespace brendolax::crypto::testing
