// The display names under which shells and view models ask for pictures.
#pragma once

#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::library {

// "large" is "1920le" and "thumb_square" is "150sq"; any other name fails with
// "requested invalid representation %q".
base::Result<std::string> ImageRepresentation(std::string_view display_name);

}  // namespace brendolax::library
