/*
 * Turns the decimal text of a service id into a number, refusing text that is not wholly one
 * unsigned 64-bit number.
 */
#include "core/media_cache/remote_id.h"

#include <charconv>

#include "core/base/format.h"

namespace brendolax::media_cache {

base::Result<uint64_t> ParseRemoteId(std::string_view text) {
  uint64_t id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // from_chars stops at the first non-digit without an error, so "12a" is caught only by comparing
  // `end`.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
    return base::Errorf("invalid remote id %q", text);
  }
  return id;
}

}  // namespace brendolax::media_cache
