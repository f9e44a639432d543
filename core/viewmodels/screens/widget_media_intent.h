// The parameter of the intent "open_widget_media": "<query>|<medium id>", or the id alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brendolax::screens {

struct WidgetMediaTarget {
  std::string query;
  int64_t media_id = 0;
};

// Cut at the first "|": the query before it, the id after it (without a cut, the whole
// parameter is the id). The id is a signed decimal number with nothing around it; any
// other text gives 0, and a number beyond the 64-bit range the nearer limit.
WidgetMediaTarget ParseWidgetMediaIntent(std::string_view param);

}  // namespace brendolax::screens
