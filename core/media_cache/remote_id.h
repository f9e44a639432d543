// The service's id of a medium, stored as decimal text in the medium's row.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::media_cache {

base::Result<uint64_t> ParseRemoteId(std::string_view text);

}  // namespace brendolax::media_cache
