/*
 * Makes typed text literal inside a LIKE pattern: 50%_a becomes 50\%\_a.
 */
#include "core/db/sql/like_pattern.h"

namespace brendolax::db {

std::string EscapeLike(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace brendolax::db
