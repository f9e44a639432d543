/*
 * Scans the header list from the front and returns a copy, telling a missing header (nullopt) from
 * an empty one.
 */
#include "core/api/http_message.h"

#include "core/api/ascii.h"

namespace brendolax::api {

std::optional<std::string> FindHeader(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (EqualFold(key, name)) return value;
  }
  return std::nullopt;
}

}  // namespace brendolax::api
