// Base64 from settings and JSON: decoding accepts only the canonical text, so whatever
// decodes encodes back to the same text, and any bytes survive a round trip.
#include "core/crypto/base64.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto decoded = crypto::Base64Decode(text)) {
    BX_FUZZ_CHECK(crypto::Base64Encode(*decoded) == text);
  }
  const auto round = crypto::Base64Decode(crypto::Base64Encode(crypto::ByteView(data, size)));
  BX_FUZZ_CHECK(round && *round == crypto::Bytes(data, data + size));
  return 0;
}
