/*
 * Compiles the position regex once, on first call, and shares it afterwards.
 */
#include "core/platform/location_pattern.h"

namespace brendolax::platform {

const RE2& LocationPattern() {
  static const RE2 pattern(R"((?P<lat>[+-][\d.]+)(?P<long>[+-][\d.]+)(?P<height>[+-][\d.]+)?/)");
  return pattern;
}

}  // namespace brendolax::platform
