// The media events of the observer hub, as the components that follow the library's media
// receive them. The hub calls every method on the thread that reports the change, so an
// implementation returns at once and leaves longer work to a task it owns.
#pragma once

#include <cstdint>
#include <string>

#include "core/db/queries/medium.h"

namespace brendolax::face {

class MediaObserver {
 public:
  virtual ~MediaObserver() = default;
  // The name the hub registers the observer under.
  virtual std::string Identifier() const = 0;
  virtual void MediaAdded(const db::Medium& medium) = 0;
  virtual void MediaHideChanged(int64_t media_id, bool hidden) = 0;
  virtual void MediaLikeChanged(int64_t media_id, bool liked) = 0;
  virtual void MediaRemoved(int64_t media_id) = 0;
  virtual void MediaStateUpdated(int64_t media_id, int64_t state) = 0;
};

}  // namespace brendolax::face
