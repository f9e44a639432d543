#include "core/utils/path_error.h"

#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

namespace brendolax::utils {

base::Error PathError(std::string_view op, std::string_view path, int err) {
  std::string reason = std::strerror(err);
  // Messages of the C library start upper-case; ours continue a sentence.
  if (!reason.empty())
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return base::Error::WithDetail(fmt::format("{} {}: {}", op, path, reason), SystemErrno{err});
}

bool IsNotFound(const base::Error& err) {
  const SystemErrno* e = err.As<SystemErrno>();
  return e && (e->value == ENOENT || e->value == ENOTDIR);
}

}  // namespace brendolax::utils
