/*
 * Seals and opens messages with AES-GCM through OpenSSL's EVP interface. AesGcm holds only the
 * cipher chosen by key length and a view of the key; the state of a message lives in a context
 * made for it. Seal is a GcmSealer run with a single piece, so whole and piecewise sealing share
 * one path, while Open does its own decryption. The caller supplies the nonce and must not use one
 * twice with the same key, because GCM then loses both secrecy and integrity.
 */
#include "core/crypto/aes_gcm.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

#include "core/base/format.h"
#include "core/base/stop.h"
#include "core/crypto/openssl_error.h"

namespace brendolax::crypto {

namespace {

// EVP updates take an int length; larger inputs go through in pieces of this size.
constexpr size_t kMaxUpdate = size_t{1} << 30;

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Fetched once per process: an implicit fetch on every seal would cost more than
// sealing a small blob.
const EVP_CIPHER* FetchCipher(const char* name) {
  // The result is not freed: the statics in CipherForKeySize hold it for the rest of the process.
  const EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  if (!cipher) base::StopProgram(OpenSslError(name).Message());
  return cipher;
}

// Sizes are in bytes. Each static is set on the first request for its size, and the language makes
// that safe between threads. Null means a length AES does not have, which New turns into an error.
const EVP_CIPHER* CipherForKeySize(size_t size) {
  switch (size) {
    case 16: {
      static const EVP_CIPHER* c = FetchCipher("AES-128-GCM");
      return c;
    }
    case 24: {
      static const EVP_CIPHER* c = FetchCipher("AES-192-GCM");
      return c;
    }
    case 32: {
      static const EVP_CIPHER* c = FetchCipher("AES-256-GCM");
      return c;
    }
    default:
      return nullptr;
  }
}

base::Result<CipherCtx> NewContext() {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return OpenSslError("aes-gcm: could not allocate a cipher context");
  return ctx;
}

// Runs `update` (EVP_EncryptUpdate or EVP_DecryptUpdate) over `in` in pieces.
template <class Update>
base::Result<> UpdateAll(EVP_CIPHER_CTX* ctx, Update update, ByteView in, uint8_t* out) {
  // With 2.5 GiB of input the pieces are 1, 1 and 0.5 GiB. Empty input makes no call and succeeds,
  // leaving a message that consists of its tag alone.
  for (size_t done = 0; done < in.size();) {
    const size_t n = std::min(in.size() - done, kMaxUpdate);
    int written = 0;
    // GCM gives out as many bytes as it takes in, so `done` is the offset into both buffers and
    // any other count is a failure.
    if (update(ctx, out + done, &written, in.data() + done, static_cast<int>(n)) != 1 ||
        static_cast<size_t>(written) != n) {
      return OpenSslError("aes-gcm");
    }
    done += n;
  }
  return base::Ok();
}

}  // namespace

// Built on first use, so it is also ready for code that runs during static initialization.
const base::Error& ErrInvalidKeySize() {
  static const base::Error e("invalid key size");
  return e;
}

const base::Error& ErrAuthentication() {
  static const base::Error e("message authentication failed");
  return e;
}

base::Result<AesGcm> AesGcm::New(ByteView key) {
  const EVP_CIPHER* cipher = CipherForKeySize(key.size());
  // Wrapping keeps the cause recognizable to callers, and the length is added for the reader: a
  // 20-byte key ends here with 20 in the message.
  if (!cipher) return base::Errorf("aes: %w %d", ErrInvalidKeySize(), key.size());
  return AesGcm(cipher, key);
}

base::Result<> AesGcm::Seal(std::span<const uint8_t, kNonceSize> nonce, ByteView plain,
                            std::span<uint8_t> cipher_text,
                            std::span<uint8_t, kTagSize> tag) const {
  GcmSealer sealer = BX_TRY(GcmSealer::Start(*this, nonce));
  BX_TRY(sealer.Update(plain, cipher_text));
  return sealer.Finish(tag);
}

base::Result<> AesGcm::Open(std::span<const uint8_t, kNonceSize> nonce, ByteView cipher_text,
                            std::span<const uint8_t, kTagSize> tag,
                            std::span<uint8_t> plain) const {
  // A context per call keeps Open const: calls on the same AesGcm share only the cipher and the
  // key, which they read.
  const CipherCtx ctx = BX_TRY(NewContext());
  if (EVP_DecryptInit_ex2(ctx.get(), cipher_, key_.data(), nonce.data(), nullptr) != 1) {
    return OpenSslError("aes-gcm");
  }
  // This already writes to `plain`, before anything is known about the tag; only the final step
  // below decides whether those bytes are genuine.
  BX_TRY(UpdateAll(ctx.get(), EVP_DecryptUpdate, cipher_text, plain.data()));
  // The control call takes a pointer to non-const data, hence the copy of the tag.
  std::array<uint8_t, kTagSize> expected;
  std::copy(tag.begin(), tag.end(), expected.begin());
  int final_len = 0;
  // The tag has to be set before the final step, which is where it is compared.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, expected.data()) != 1) {
    return OpenSslError("aes-gcm");
  }
  // GCM has no padding, so the final step writes no data and needs no output buffer.
  if (EVP_DecryptFinal_ex(ctx.get(), nullptr, &final_len) != 1) {
    // A mismatch is an expected result; clearing the thread's error queue keeps its entries from
    // turning up in a later, unrelated OpenSSL error.
    ERR_clear_error();
    return ErrAuthentication();
  }
  return base::Ok();
}

// Defined here because the header only declares the context type and does not know OpenSSL's
// function for freeing it.
void GcmSealer::CtxFree::operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }

base::Result<GcmSealer> GcmSealer::Start(const AesGcm& gcm,
                                         std::span<const uint8_t, kNonceSize> nonce) {
  CipherCtx ctx = BX_TRY(NewContext());
  // 12 bytes is GCM's default nonce length, so no length needs setting.
  if (EVP_EncryptInit_ex2(ctx.get(), gcm.cipher_, gcm.key_.data(), nonce.data(), nullptr) != 1) {
    return OpenSslError("aes-gcm");
  }
  // The sealer's pointer has a deleter type of its own, so ownership passes through the raw
  // pointer.
  return GcmSealer(ctx.release());
}

base::Result<> GcmSealer::Update(ByteView plain, std::span<uint8_t> cipher_text) {
  // The context carries the counter and the running tag from call to call, so pieces may have any
  // length, not just multiples of the 16-byte block.
  return UpdateAll(ctx_.get(), EVP_EncryptUpdate, plain, cipher_text.data());
}

base::Result<> GcmSealer::Finish(std::span<uint8_t, kTagSize> tag) {
  int final_len = 0;
  // The tag exists only once the final step has run, so the order of these two calls matters.
  if (EVP_EncryptFinal_ex(ctx_.get(), nullptr, &final_len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1) {
    return OpenSslError("aes-gcm");
  }
  return base::Ok();
}

}  // namespace brendolax::crypto
