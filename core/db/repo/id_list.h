// Ids handed to a statement as one JSON array, which the statement reads with
// json_each(?): one statement for many rows instead of one a row.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace brendolax::db {

// "[3,5,8]": each id once, in ascending order.
std::string IdList(std::span<const int64_t> ids);

}  // namespace brendolax::db
