#include "core/utils/path_error.h"

#include <fmt/format.h>

#include <cctype>
#include <cstring>
#include <string>

namespace brendolax::utils {

base::Error PathError(std::string_view op, std::string_view path, int err) {
  std::string reason = std::strerror(err);
  // Messages of the C library start upper-case; ours continue a sentence.
  if (!reason.empty())
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return base::Error(fmt::format("{} {}: {}", op, path, reason));
}

}  // namespace brendolax::utils
