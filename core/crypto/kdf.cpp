/*
 * Runs both derivations through OpenSSL's EVP_KDF interface: each builds a parameter list, and one
 * shared function derives from it into a new buffer. The parameters point at the caller's key,
 * label, salt and count instead of copying them, so those must stay alive until the derivation
 * returns. The algorithm objects are fetched on first use and kept for the life of the process. A
 * failed fetch stops the program, while a failed derivation comes back as an error.
 */
#include "core/crypto/kdf.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <array>
#include <memory>

#include "core/base/format.h"
#include "core/base/stop.h"
#include "core/crypto/openssl_error.h"

namespace brendolax::crypto {

namespace {

constexpr size_t kMinHkdfBaseKey = 32;
// HKDF numbers its output blocks with a single byte starting at 1, so SHA-512 can give at most 255
// blocks of 64 bytes, 16320 in all.
constexpr size_t kMaxHkdfOutput = 255 * 64;

// OpenSSL refuses a null buffer even when its length is 0.
void* OctetPointer(ByteView bytes) {
  // Static, so the address stays valid after the return. The const_cast below is needed because
  // OSSL_PARAM takes a plain void*; the derivation just reads these inputs.
  static uint8_t empty = 0;
  return bytes.empty() ? &empty : const_cast<uint8_t*>(bytes.data());
}

struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};

// Fetched once per process, like the ciphers.
EVP_KDF* FetchKdf(const char* name) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, name, nullptr);
  if (!kdf) base::StopProgram(OpenSslError(name).Message());
  return kdf;
}

base::Result<Bytes> Derive(EVP_KDF* kdf, const OSSL_PARAM* params, size_t length,
                           std::string_view what) {
  // A new context for each call keeps concurrent derivations apart; they share nothing but the
  // fetched algorithm.
  const std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf));
  Bytes out(length);
  if (!ctx || EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) {
    return OpenSslError(what);
  }
  return out;
}

// An array rather than a const pointer because the OSSL_PARAM constructor takes char*. The size 0
// passed with it makes OpenSSL measure the string itself.
char kSha512[] = "SHA512";

}  // namespace

base::Result<Bytes> Hkdf(ByteView base_key, std::string_view label, size_t length) {
  if (base_key.size() < kMinHkdfBaseKey) {
    return base::Errorf("invalid base key length: %d", base_key.size());
  }
  if (length > kMaxHkdfOutput) {
    return base::Errorf("hkdf: cannot derive %d bytes, at most %d", length, kMaxHkdfOutput);
  }
  static EVP_KDF* const kdf = FetchKdf("HKDF");
  // With neither mode nor salt given, OpenSSL runs extract and expand, using the standard's
  // default salt of zeros.
  const std::array params = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, kSha512, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, OctetPointer(base_key),
                                        base_key.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, OctetPointer(AsBytes(label)),
                                        label.size()),
      OSSL_PARAM_construct_end(),
  };
  return Derive(kdf, params.data(), length, "hkdf");
}

base::Result<Bytes> Pbkdf2Sha512(ByteView password, ByteView salt, uint64_t iterations,
                                 size_t length) {
  static EVP_KDF* const kdf = FetchKdf("PBKDF2");
  // The count is passed by address; iterations is this function's own copy and lives until Derive
  // returns.
  const std::array params = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, kSha512, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, OctetPointer(password),
                                        password.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, OctetPointer(salt), salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iterations),
      OSSL_PARAM_construct_end(),
  };
  return Derive(kdf, params.data(), length, "pbkdf2");
}

}  // namespace brendolax::crypto
