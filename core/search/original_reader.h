// What the indexers need of the representation provider: the bytes of a medium's
// original file by its local reference.
#pragma once

#include <string_view>

#include "core/base/error.h"
#include "core/media/read_closer_with_size.h"

namespace brendolax::search {

class OriginalReader {
 public:
  virtual ~OriginalReader() = default;
  // A plain file, or a member of a zip archive when the reference names one. The caller
  // releases the reader when done.
  virtual base::Result<media::ReadCloserWithSizePtr> GetOriginalReader(std::string_view path) = 0;
};

}  // namespace brendolax::search
