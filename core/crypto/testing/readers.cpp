/*
 * Serves bytes from the front of a shrinking view; once it is empty, a read gives the error or
 * zero.
 */
#include "core/crypto/testing/readers.h"

#include <algorithm>

namespace brendolax::crypto::testing {

base::Result<size_t> ChunkedReader::Read(std::span<uint8_t> buffer) {
  if (data_.empty() && error_) return *error_;
  const size_t n = std::min({buffer.size(), step_, data_.size()});
  std::copy_n(data_.begin(), n, buffer.begin());
  data_ = data_.subspan(n);
  return n;
}

}  // namespace brendolax::crypto::testing
