// Lexical cleaning of slash-separated paths.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::utils {

// The shortest lexically equal path, touching no file: repeated separators collapse,
// "." elements go, ".." removes the element before it (and is dropped right after the
// root), a trailing separator goes; an empty path becomes ".".
std::string CleanPath(std::string_view path);

}  // namespace brendolax::utils
