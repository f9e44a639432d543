// SHA-256 as the migration records keep it.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::db {

// 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view data);

}  // namespace brendolax::db
