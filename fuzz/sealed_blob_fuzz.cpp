// Sealed blobs from the service and peers: with a key of the input's chosen length (a
// valid one or not) opening fails cleanly unless the tag matches, and a blob sealed
// here opens to the same bytes.
#include <array>

#include "core/crypto/seal.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  static const std::array<uint8_t, 40> kKeyBytes = {
      1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
      21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
  const crypto::ByteView key(kKeyBytes.data(), input.TakeByte() % (kKeyBytes.size() + 1));
  const crypto::ByteView blob = crypto::AsBytes(input.rest());
  (void)crypto::Decrypt(blob, key);
  if (auto sealed = crypto::Encrypt(blob, key)) {
    const auto opened = crypto::Decrypt(*sealed, key);
    BX_FUZZ_CHECK(opened && *opened == crypto::Bytes(blob.begin(), blob.end()));
  }
  return 0;
}
