// The create-album view model's way into the core, installed by the core with
// SetDelegate. Both calls come on the event's thread, without the view model's lock, and
// the core reports back on that thread before it returns: SetCreated with the new
// collection's id, or SetError with the failure's text.
#pragma once

#include <string>

namespace brendolax::screens {

class CreateAlbumDelegate {
 public:
  virtual ~CreateAlbumDelegate() = default;
  // A new album in the folder the album browser shows.
  virtual void CreateNormalRequested(const std::string& name) = 0;
  // The same, to be shared.
  virtual void CreateSharedRequested(const std::string& name) = 0;
};

}  // namespace brendolax::screens
