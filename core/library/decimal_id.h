// Decimal ids in texts that shells send (query ids, lists joined by "|||").
#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::library {

// A signed 64-bit decimal number, an optional sign included; otherwise
// `parsing "<text>": invalid syntax` or `parsing "<text>": value out of range`.
base::Result<int64_t> ParseDecimalId(std::string_view text);

}  // namespace brendolax::library
