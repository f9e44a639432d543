// The widget view model's way into the core, installed by the core with SetDelegate.
// Called without the view model's lock, on the refreshing thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"

namespace brendolax::screens {

struct WidgetMediaData {
  int64_t id = 0;
  std::string image_url;  // the cached image's path; empty while it is not cached
  std::string label;
};

class WidgetDelegate {
 public:
  virtual ~WidgetDelegate() = default;
  // The path of the medium's cached display image, or empty. Asked again each time the
  // cache reports a medium while a refresh waits, so it must be cheap.
  virtual std::string GetMediaURL(int64_t id) = 0;
  virtual bool IsLoggedIn() = 0;
  // Up to `count` random media of the query's result. For an entry without image the
  // image has been asked for, so that MediaChanged follows when it is cached.
  virtual base::Result<std::vector<WidgetMediaData>> LoadRandomMedia(const base::Context& ctx,
                                                                     const std::string& query,
                                                                     int count) = 0;
};

}  // namespace brendolax::screens
