/*
 * Maps two display names to representation names by exact, case-sensitive comparison; every other
 * name, the empty one included, is an error.
 */
#include "core/library/representation_names.h"

#include "core/base/format.h"

namespace brendolax::library {

base::Result<std::string> ImageRepresentation(std::string_view display_name) {
  if (display_name == "large") return std::string("1920le");
  if (display_name == "thumb_square") return std::string("150sq");
  return base::Errorf("requested invalid representation %q", display_name);
}

}  // namespace brendolax::library
