// The home-screen widget's way into the core: whether someone is logged in, a
// few random photos of a query with their capture dates, and the path of a
// medium's large image once the cache holds it. Everything runs on the widget's
// refreshing thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/facade/brendolax_core.h"
#include "core/viewmodels/screens/widget_delegate.h"

namespace brendolax::host {

// The large web image, as the cache keys it.
inline constexpr std::string_view kWidgetImageRepresentation = "1920le";

class CoreWidgetDelegate final : public screens::WidgetDelegate {
 public:
  explicit CoreWidgetDelegate(facade::BrendolaxCore& core) : core_(core) {}

  // Requests nothing.
  std::string GetMediaURL(int64_t id) override;
  // A failed read counts as logged out.
  bool IsLoggedIn() override;
  // An entry without image asks the cache for it, so that the widget hears when
  // it comes.
  base::Result<std::vector<screens::WidgetMediaData>> LoadRandomMedia(const base::Context& ctx,
                                                                      const std::string& query,
                                                                      int count) override;

 private:
  facade::BrendolaxCore& core_;
};

}  // namespace brendolax::host
