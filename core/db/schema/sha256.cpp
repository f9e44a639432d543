/*
 * Hashes a text with OpenSSL in one call and writes the digest as hexadecimal.
 */
#include "core/db/schema/sha256.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include "core/base/stop.h"

namespace brendolax::db {

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    base::StopProgram("SHA-256 is not available from OpenSSL");
  }
  std::string out;
  out.reserve(2 * size);
  // Two digits per byte keep leading zeros: 10 becomes "0a", not "a".
  for (unsigned int i = 0; i < size; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

}  // namespace brendolax::db
