// Zip archives written byte by byte for tests, so that a test controls what a zip
// library would refuse to write: duplicate names, backslashes in names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brendolax::platform::testing {

struct ZipEntry {
  std::string name;
  std::string content;
  // The uncompressed size the headers declare; the content's size when none.
  std::optional<uint32_t> declared_size = std::nullopt;
};

// Writes the entries, stored uncompressed and in this order, as a zip archive at `path`;
// with `zip64`, every size, offset and count is written in the ZIP64 records only, as
// archives over 4 GiB have them.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, bool zip64 = false);

}  // namespace brendolax::platform::testing
