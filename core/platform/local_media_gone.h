// The failure a host reports when a medium's file is no longer there, as opposed
// to one it could not examine: only the first lets the library forget the file.
#pragma once

#include "core/base/error.h"

namespace brendolax::platform {

// Test with Is.
inline const base::Error& ErrLocalMediaGone() {
  static const base::Error gone("local media file is gone");
  return gone;
}

}  // namespace brendolax::platform
