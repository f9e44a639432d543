/*
 * Turns resize settings into the short texts used in log lines.
 */
#include "core/platform/resize_setting.h"

#include <fmt/format.h>

#include "core/platform/list_text.h"

namespace brendolax::platform {

std::string ResizeSetting::String() const {
  // Doubled braces print one literal brace each.
  return fmt::format("{{{}x{} Q={} {}}}", Width, Height, Quality, TargetPath);
}

std::string ResizeSettingList::String() const { return ListText(Items); }

}  // namespace brendolax::platform
