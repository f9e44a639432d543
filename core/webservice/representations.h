// The representation names a local caller may ask for. A name travels on into an
// authenticated request to the service, so nothing outside this set is passed on.
#pragma once

#include <string_view>

namespace brendolax::webservice {

// "orig", "1920le", "250h", "150sq", "live_orig" or "live_web".
bool IsKnownRepresentation(std::string_view name);

}  // namespace brendolax::webservice
