// File names safe to use as a single path element.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::utils {

// The last element of `path` (trailing "/" ignored), or "unnamed" when that element
// could climb or name a directory: empty, ".", "..", "/" or a lone backslash.
std::string SanitizeFileName(std::string_view path);

}  // namespace brendolax::utils
