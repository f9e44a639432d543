// libcrypto on demand: the program calls OpenSSL's functions as declared in its headers, and
// these definitions load the library on the first call and forward to it. A command that
// neither seals, opens, hashes nor derives a key (listing tasks, reading settings) then never
// has the dynamic loader map and relocate libcrypto, a few thousand symbols.
//
// Only the functions the program calls are here; a new call that has none fails to link.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "core/base/system_library.h"

namespace brendolax::crypto {

namespace {

// clang-format off
#define BX_OPENSSL_FUNCTIONS(X) \
  X(ERR_clear_error) X(ERR_error_string_n) X(ERR_get_error) X(ERR_reason_error_string) \
  X(EVP_CIPHER_CTX_ctrl) X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_fetch) \
  X(EVP_DecryptFinal_ex) X(EVP_DecryptInit_ex2) X(EVP_DecryptUpdate) \
  X(EVP_EncryptFinal_ex) X(EVP_EncryptInit_ex2) X(EVP_EncryptUpdate) \
  X(EVP_Digest) X(EVP_DigestFinal_ex) X(EVP_DigestInit_ex2) X(EVP_DigestUpdate) \
  X(EVP_MD_CTX_free) X(EVP_MD_CTX_new) X(EVP_MD_fetch) X(EVP_sha256) \
  X(EVP_KDF_CTX_free) X(EVP_KDF_CTX_new) X(EVP_KDF_derive) X(EVP_KDF_fetch) \
  X(OPENSSL_cleanse) X(OSSL_PARAM_construct_end) X(OSSL_PARAM_construct_octet_string) \
  X(OSSL_PARAM_construct_uint64) X(OSSL_PARAM_construct_utf8_string) \
  X(RAND_bytes) X(SHA512)
// clang-format on

BX_SYSTEM_LIBRARY_TABLE(OpenSsl, "libcrypto.so.3", BX_OPENSSL_FUNCTIONS)

}  // namespace

}  // namespace brendolax::crypto

using brendolax::crypto::Lib;

// The definitions are hidden, even though the program exports its symbols: libcrypto and the
// libraries over it (libssl, libssh2, cpp-httplib) then bind their calls to libcrypto's own
// functions. Were these seen, libcrypto's calls to itself would come here, and a library
// whose constructor initialises OpenSSL (cpp-httplib under the media module) would wait,
// inside the dynamic loader's lock, for the table that another thread is loading libcrypto
// for, which waits for that lock. Set on the definitions: a batch of sources may have
// declared them before, without it.
#pragma GCC visibility push(hidden)
extern "C" {

unsigned long ERR_get_error() { return Lib().ERR_get_error(); }
void ERR_clear_error() { Lib().ERR_clear_error(); }
void ERR_error_string_n(unsigned long e, char* buf, size_t len) {
  Lib().ERR_error_string_n(e, buf, len);
}
const char* ERR_reason_error_string(unsigned long e) { return Lib().ERR_reason_error_string(e); }

EVP_CIPHER_CTX* EVP_CIPHER_CTX_new() { return Lib().EVP_CIPHER_CTX_new(); }
void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* ctx) { Lib().EVP_CIPHER_CTX_free(ctx); }
int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr) {
  return Lib().EVP_CIPHER_CTX_ctrl(ctx, type, arg, ptr);
}
EVP_CIPHER* EVP_CIPHER_fetch(OSSL_LIB_CTX* ctx, const char* algorithm, const char* properties) {
  return Lib().EVP_CIPHER_fetch(ctx, algorithm, properties);
}
int EVP_EncryptInit_ex2(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, const unsigned char* key,
                        const unsigned char* iv, const OSSL_PARAM params[]) {
  return Lib().EVP_EncryptInit_ex2(ctx, cipher, key, iv, params);
}
int EVP_EncryptUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in,
                      int inl) {
  return Lib().EVP_EncryptUpdate(ctx, out, outl, in, inl);
}
int EVP_EncryptFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl) {
  return Lib().EVP_EncryptFinal_ex(ctx, out, outl);
}
int EVP_DecryptInit_ex2(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, const unsigned char* key,
                        const unsigned char* iv, const OSSL_PARAM params[]) {
  return Lib().EVP_DecryptInit_ex2(ctx, cipher, key, iv, params);
}
int EVP_DecryptUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in,
                      int inl) {
  return Lib().EVP_DecryptUpdate(ctx, out, outl, in, inl);
}
int EVP_DecryptFinal_ex(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl) {
  return Lib().EVP_DecryptFinal_ex(ctx, out, outl);
}

EVP_MD_CTX* EVP_MD_CTX_new() { return Lib().EVP_MD_CTX_new(); }
void EVP_MD_CTX_free(EVP_MD_CTX* ctx) { Lib().EVP_MD_CTX_free(ctx); }
EVP_MD* EVP_MD_fetch(OSSL_LIB_CTX* ctx, const char* algorithm, const char* properties) {
  return Lib().EVP_MD_fetch(ctx, algorithm, properties);
}
const EVP_MD* EVP_sha256() { return Lib().EVP_sha256(); }
int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size,
               const EVP_MD* type, ENGINE* impl) {
  return Lib().EVP_Digest(data, count, md, size, type, impl);
}
int EVP_DigestInit_ex2(EVP_MD_CTX* ctx, const EVP_MD* type, const OSSL_PARAM params[]) {
  return Lib().EVP_DigestInit_ex2(ctx, type, params);
}
int EVP_DigestUpdate(EVP_MD_CTX* ctx, const void* data, size_t count) {
  return Lib().EVP_DigestUpdate(ctx, data, count);
}
int EVP_DigestFinal_ex(EVP_MD_CTX* ctx, unsigned char* md, unsigned int* size) {
  return Lib().EVP_DigestFinal_ex(ctx, md, size);
}

EVP_KDF* EVP_KDF_fetch(OSSL_LIB_CTX* ctx, const char* algorithm, const char* properties) {
  return Lib().EVP_KDF_fetch(ctx, algorithm, properties);
}
EVP_KDF_CTX* EVP_KDF_CTX_new(EVP_KDF* kdf) { return Lib().EVP_KDF_CTX_new(kdf); }
void EVP_KDF_CTX_free(EVP_KDF_CTX* ctx) { Lib().EVP_KDF_CTX_free(ctx); }
int EVP_KDF_derive(EVP_KDF_CTX* ctx, unsigned char* key, size_t keylen, const OSSL_PARAM params[]) {
  return Lib().EVP_KDF_derive(ctx, key, keylen, params);
}

OSSL_PARAM OSSL_PARAM_construct_end() { return Lib().OSSL_PARAM_construct_end(); }
OSSL_PARAM OSSL_PARAM_construct_octet_string(const char* key, void* buf, size_t size) {
  return Lib().OSSL_PARAM_construct_octet_string(key, buf, size);
}
OSSL_PARAM OSSL_PARAM_construct_uint64(const char* key, uint64_t* buf) {
  return Lib().OSSL_PARAM_construct_uint64(key, buf);
}
OSSL_PARAM OSSL_PARAM_construct_utf8_string(const char* key, char* buf, size_t size) {
  return Lib().OSSL_PARAM_construct_utf8_string(key, buf, size);
}

void OPENSSL_cleanse(void* ptr, size_t len) { Lib().OPENSSL_cleanse(ptr, len); }
int RAND_bytes(unsigned char* buf, int num) { return Lib().RAND_bytes(buf, num); }
unsigned char* SHA512(const unsigned char* data, size_t count, unsigned char* md) {
  return Lib().SHA512(data, count, md);
}

}  // extern "C"
#pragma GCC visibility pop
