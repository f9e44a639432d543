// Metadata records as peers seal them: any bytes decode to a record or an error, and a
// decoded record encodes to bytes that decode and encode to the same bytes again.
#include "core/api/metadata_codec.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const api::Codec codec;
  auto record = codec.Decode(crypto::ByteView(data, size));
  if (!record) return 0;
  const auto encoded = codec.Encode(*record);
  BX_FUZZ_CHECK(encoded.has_value());
  const auto again = codec.Decode(*encoded);
  BX_FUZZ_CHECK(again.has_value());
  const auto reencoded = codec.Encode(*again);
  BX_FUZZ_CHECK(reencoded && *reencoded == *encoded);
  return 0;
}
