/*
 * Splits the intent parameter at its first bar and reads the rest as a signed 64-bit number that
 * must fill its text to the end.
 */
#include "core/viewmodels/screens/widget_media_intent.h"

#include <charconv>
#include <limits>

namespace brendolax::screens {
namespace {

int64_t ParseMediaId(std::string_view text) {
  std::string_view digits = text;
  // from_chars takes a minus sign itself but no plus.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // Without the second check "+-5" would pass as -5, since the plus is already gone.
  if (digits.empty() || (digits[0] == '-' && text.starts_with('+'))) return 0;
  int64_t id = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // Checked before the range: from_chars also runs past all digits of a number too large, so
  // twenty nines give the limit, but twenty nines and an "x" give 0.
  if (end != digits.data() + digits.size()) return 0;
  if (ec == std::errc::result_out_of_range) {
    return digits[0] == '-' ? std::numeric_limits<int64_t>::min()
                            : std::numeric_limits<int64_t>::max();
  }
  return ec == std::errc() ? id : 0;
}

}  // namespace

WidgetMediaTarget ParseWidgetMediaIntent(std::string_view param) {
  const size_t cut = param.find('|');
  if (cut == std::string_view::npos) return {"", ParseMediaId(param)};
  // Later bars stay in the id text, so "a|b|7" gives the query "a" and the id 0.
  return {std::string(param.substr(0, cut)), ParseMediaId(param.substr(cut + 1))};
}

}  // namespace brendolax::screens
