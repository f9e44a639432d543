#include "core/utils/text/file_name.h"

namespace brendolax::utils {

namespace {

// The last element of a slash-separated path: "." for an empty path, "/" for one made
// of separators only.
std::string_view LastElement(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return path;
  if (const size_t slash = path.rfind('/'); slash != std::string_view::npos) {
    path.remove_prefix(slash + 1);
  }
  return path;
}

}  // namespace

std::string SanitizeFileName(std::string_view path) {
  const std::string_view name = LastElement(path);
  if (name.empty() || name == "." || name == ".." || name == "/" || name == "\\") {
    return "unnamed";
  }
  return std::string(name);
}

}  // namespace brendolax::utils
