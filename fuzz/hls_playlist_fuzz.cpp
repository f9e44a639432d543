// A video representation's HLS playlist as the service sends it: the chunk addresses it
// lists, each made a full address on the service. Whatever address is made stays on the
// service's own scheme, host and port, for either kind of base address.
#include <array>

#include "core/media_cache/chunk_urls.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::array<std::string_view, 2> kBases = {"https://api.brendolax.com",
                                                             "http://127.0.0.1:8383"};
  const std::string_view playlist(reinterpret_cast<const char*>(data), size);
  const auto chunks = media_cache::ParseChunkUrls(playlist);
  if (!chunks) return 0;
  BX_FUZZ_CHECK(!chunks->empty());
  for (const std::string& chunk : *chunks) {
    for (const std::string_view base : kBases) {
      const auto address = media_cache::ChunkAddress(base, chunk);
      if (!address) continue;
      BX_FUZZ_CHECK(address->starts_with(std::string(base) + "/"));
      BX_FUZZ_CHECK(!chunk.starts_with("//"));
    }
  }
  return 0;
}
