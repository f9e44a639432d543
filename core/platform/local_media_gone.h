// The failure a host reports when a medium's file is no longer there, as opposed
// to one it could not examine: only the first lets the library forget the file.
#pragma once

#include <string>

#include "core/base/error.h"

namespace brendolax::platform {

// Test with Is.
inline const base::Error& ErrLocalMediaGone() {
  static const base::Error gone("local media file is gone");
  return gone;
}

// The detail (Error::As) of a lookup whose file is missing while the watched folder that
// holds it is not available (it cannot be opened, lists nothing, or was a mount point and is
// now on its parent folder's device: a drive that is not mounted). The file is out of reach,
// not gone, and the failure is the folder's rather than the medium's.
struct WatchedFolderUnavailable {
  std::string folder;
  std::string reason;
};

}  // namespace brendolax::platform
