#include "core/crash/uuid.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace brendolax::crash {

base::Result<std::string> NewRandomUuid() {
  std::array<uint8_t, 16> b{};
  // The kernel's random source, as OpenSSL's own seeding reads it; sixteen bytes come whole.
  if (getrandom(b.data(), b.size(), 0) != static_cast<ssize_t>(b.size())) {
    return base::Error(fmt::format("reading random bytes failed: {}", std::strerror(errno)));
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  return fmt::format(
      "{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-"
      "{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
      b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
      b[15]);
}

}  // namespace brendolax::crash
