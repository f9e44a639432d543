#include "core/crypto/hash.h"

#include <openssl/evp.h>
#include <xxhash.h>
#if defined(__x86_64__)
#define XXH_DISPATCH_DISABLE_REPLACE
#include <xxh_x86dispatch.h>
#endif

#include <iterator>
#include <memory>
#include <new>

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
  Xxh3Stream hash;
  BX_TRY(ForEachChunk(source, [&](const uint8_t* data, size_t n) { hash.Update({data, n}); }));
  XXH64_canonical_t big_endian;
  XXH64_canonicalFromHash(&big_endian, hash.Digest());
  return Bytes(std::begin(big_endian.digest), std::end(big_endian.digest));
}

struct Xxh3Stream::State {
  // A fixed-size block; failing to get one is running out of memory.
  State() : xxh3(XXH3_createState()) {
    if (!xxh3) throw std::bad_alloc();
    XXH3_64bits_reset(xxh3);
  }
  ~State() { XXH3_freeState(xxh3); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  XXH3_state_t* xxh3;
};

Xxh3Stream::Xxh3Stream() : state_(std::make_unique<State>()) {}
Xxh3Stream::~Xxh3Stream() = default;
Xxh3Stream::Xxh3Stream(Xxh3Stream&& other) noexcept = default;
Xxh3Stream& Xxh3Stream::operator=(Xxh3Stream&& other) noexcept = default;

void Xxh3Stream::Update(ByteView piece) { kXxh3Update(state_->xxh3, piece.data(), piece.size()); }

uint64_t Xxh3Stream::Digest() const { return XXH3_64bits_digest(state_->xxh3); }

uint64_t Xxh3(ByteView bytes) {
#if defined(__x86_64__)
  return XXH3_64bits_dispatch(bytes.data(), bytes.size());
#else
  return XXH3_64bits(bytes.data(), bytes.size());
#endif
}

}  // namespace brendolax::crypto
