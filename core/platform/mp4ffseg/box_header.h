// Box types and the header of a box as it stands in a stream: the pieces that every
// walk over an ISO base media file (MP4) shares, whether it decodes the whole file or
// only looks for one field.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/error.h"
#include "core/platform/mp4ffseg/read_seeker.h"

namespace brendolax::mp4ffseg {

// A four-character box or brand code, compared byte for byte.
struct FourCC {
  uint32_t value = 0;

  constexpr FourCC() = default;
  constexpr FourCC(const char (&code)[5])  // NOLINT: written as a literal on purpose
      : value(static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
              static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
              static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 |
              static_cast<uint32_t>(static_cast<uint8_t>(code[3]))) {}
  static constexpr FourCC FromValue(uint32_t v) {
    FourCC c;
    c.value = v;
    return c;
  }

  // The four bytes as they stand, unprintable ones included.
  std::string String() const;
  bool operator==(const FourCC&) const = default;
};

// The end of a stream where a box header was expected and not one byte of it was left.
const base::Error& ErrEof();

struct BoxHeader {
  FourCC type;
  // The declared size, header included, from the 64-bit field when the 32-bit one is 1;
  // 0 means that the box runs to the end of its container.
  uint64_t size = 0;
  int64_t header_len = 8;  // 8, or 16 with the 64-bit size
  int64_t start = 0;       // the stream position of the box's first byte

  // The position behind the box, given where its container ends; never past INT64_MAX.
  int64_t End(int64_t container_end) const;
};

// Reads the header at the current position. No byte left gives ErrEof, a header cut
// short ErrUnexpectedEof. The size is not checked against anything.
base::Result<BoxHeader> ReadBoxHeader(ReadSeeker& stream);

}  // namespace brendolax::mp4ffseg
