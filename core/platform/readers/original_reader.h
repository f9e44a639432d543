// Opening a medium's bytes by its local reference: a member of a zip archive inside its
// archive, any other reference as a plain file; and closing them when done.
#pragma once

#include <string>

#include "core/base/error.h"
#include "core/media/read_closer_with_size.h"

namespace brendolax::platform {

// The opener's error comes back unchanged.
base::Result<media::ReadCloserWithSizePtr> OpenOriginal(const std::string& reference);

// Closes a stream on every way out of a scope that has read what it needs from it, so
// a failed close loses nothing and is ignored.
struct CloseOnExit {
  media::ReadCloserWithSize& reader;
  ~CloseOnExit() { (void)reader.Close(); }
};

}  // namespace brendolax::platform
