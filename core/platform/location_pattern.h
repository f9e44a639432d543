// The ISO 6709 position that videos carry in their location tags: "±lat±long[±height]/".
#pragma once

#include <re2/re2.h>

namespace brendolax::platform {

// Named groups lat, long and the optional height, each with its sign.
const RE2& LocationPattern();

}  // namespace brendolax::platform
