// Downloaded tiles and name files; the first byte picks the codec. Whatever decodes
// encodes to bytes that decode to the same record again.
#include "core/geocoding/codecs.h"
#include "fuzz/harness.h"

using namespace brendolax;

namespace {

template <class Codec>
void CheckRoundTrip(std::string_view bytes) {
  const Codec codec;
  const auto decoded = codec.Decode(bytes);
  if (!decoded) return;
  const auto encoded = codec.Encode(*decoded);
  BX_FUZZ_CHECK(encoded.has_value());
  const auto again = codec.Decode(*encoded);
  BX_FUZZ_CHECK(again.has_value());
  const auto reencoded = codec.Encode(*again);
  BX_FUZZ_CHECK(reencoded.has_value());
  // Names by language may come out in another order, and a NaN coordinate never equals
  // itself: either the bytes or the records must match.
  BX_FUZZ_CHECK(*reencoded == *encoded || *again == *decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  switch (input.TakeByte() % 3) {
    case 0:
      CheckRoundTrip<geocoding::LocationCodec>(input.rest());
      break;
    case 1:
      CheckRoundTrip<geocoding::NameCodec>(input.rest());
      break;
    default:
      CheckRoundTrip<geocoding::MultiLangCodec>(input.rest());
      break;
  }
  return 0;
}
