#include "core/crypto/hash.h"

#include <openssl/evp.h>
#include <xxhash.h>
#if defined(__x86_64__)
#define XXH_DISPATCH_DISABLE_REPLACE
#include <xxh_x86dispatch.h>
#endif

#include <iterator>
#include <memory>

#include "core/base/stop.h"
#include "core/crypto/openssl_error.h"

namespace brendolax::crypto {

namespace {

// Large enough that the per-call overhead of a read and of a digest update vanishes,
// small enough to stay in the second-level cache.
constexpr size_t kChunkSize = 256 * 1024;

// Feeds every chunk of the stream to `update`.
template <class Update>
base::Result<> ForEachChunk(base::Reader& source, Update update) {
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kChunkSize);
  for (;;) {
    const size_t n = BX_TRY(source.Read({buffer.get(), kChunkSize}));
    if (n == 0) return base::Ok();
    update(buffer.get(), n);
  }
}

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

const EVP_MD* Sha1() {
  static const EVP_MD* md = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    if (!fetched) base::StopProgram(OpenSslError("SHA1").Message());
    return fetched;
  }();
  return md;
}

// On x86-64 the library picks the widest vector unit of the running processor; its
// plain update is built for SSE2 only and runs at half the speed.
#if defined(__x86_64__)
constexpr auto kXxh3Update = XXH3_64bits_update_dispatch;
#else
constexpr auto kXxh3Update = XXH3_64bits_update;
#endif

struct Xxh3StateFree {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

}  // namespace

base::Result<Bytes> Sha1HashFile(const std::string& path) {
  base::FileReader file = BX_TRY(base::FileReader::Open(path));
  return Sha1HashReader(file);
}

base::Result<Bytes> Sha1HashReader(base::Reader& source) {
  const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex2(ctx.get(), Sha1(), nullptr) != 1) return OpenSslError("sha1");
  bool ok = true;
  BX_TRY(ForEachChunk(source, [&](const uint8_t* data, size_t n) {
    ok = ok && EVP_DigestUpdate(ctx.get(), data, n) == 1;
  }));
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1) {
    return OpenSslError("sha1");
  }
  digest.resize(size);
  return digest;
}

base::Result<Bytes> XxHash3Reader(base::Reader& source) {
  const std::unique_ptr<XXH3_state_t, Xxh3StateFree> state(XXH3_createState());
  if (!state) return base::Error("xxh3: could not allocate the hash state");
  XXH3_64bits_reset(state.get());
  BX_TRY(ForEachChunk(source,
                      [&](const uint8_t* data, size_t n) { kXxh3Update(state.get(), data, n); }));
  const XXH64_hash_t value = XXH3_64bits_digest(state.get());
  XXH64_canonical_t big_endian;
  XXH64_canonicalFromHash(&big_endian, value);
  return Bytes(std::begin(big_endian.digest), std::end(big_endian.digest));
}

}  // namespace brendolax::crypto
