// The first bytes of an image stream, read once for format detection and then replayed
// in front of the rest, so that a stream that cannot seek (a zip member) is read once
// and never rewound.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/io.h"

namespace brendolax::platform {

// How much the first read asks for.
inline constexpr size_t kFirstReadSize = 8096;

struct StreamHead {
  std::vector<uint8_t> bytes;  // what the one read gave, possibly fewer than asked for
  std::string format;          // the format those bytes and the file type name
};

// One read of up to kFirstReadSize bytes and the format they show, with `file_type`
// (the lower-cased extension) as the name hint. A read error comes back unchanged.
base::Result<StreamHead> ReadHead(base::Reader& in, std::string_view file_type);

// Detected formats that the general decoder reads ("png", "jpeg", "gif", "bmp", "tiff").
bool IsGeneralFormat(std::string_view format);
// "heic" and "heif".
bool IsHeifFormat(std::string_view format);

// The head's bytes, then whatever `rest` still gives. Both must outlive the reader.
class ReplayReader : public base::Reader {
 public:
  ReplayReader(std::span<const uint8_t> head, base::Reader& rest) : head_(head), rest_(rest) {}
  base::Result<size_t> Read(std::span<uint8_t> buffer) override;

 private:
  std::span<const uint8_t> head_;
  base::Reader& rest_;
};

// Everything the reader gives, to its end.
base::Result<std::vector<uint8_t>> ReadAll(base::Reader& in);

}  // namespace brendolax::platform
