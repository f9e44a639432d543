/*
 * Reads in chunks of up to 1 MiB until a read returns nothing, so the file's size is never asked
 * for.
 */
#include "core/ml/file_bytes.h"

#include "core/base/io.h"

namespace brendolax::ml {

base::Result<std::vector<uint8_t>> ReadFileBytes(const std::string& path) {
  auto file = BX_TRY(base::FileReader::Open(path));
  std::vector<uint8_t> data;
  std::vector<uint8_t> chunk(1 << 20);
  for (;;) {
    const size_t n = BX_TRY(file.Read(chunk));
    if (n == 0) return data;
    // Only the first n bytes are from this read.
    data.insert(data.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(n));
  }
}

}  // namespace brendolax::ml
