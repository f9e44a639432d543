/*
 * Derives album names and containment from paths by text alone, both resting on one relative path
 * that is refused when it climbs out of the folder; the callers themselves still turn away ".",
 * the folder itself.
 */
#include "core/platform/desktop/collection.h"

#include <optional>

#include "core/platform/paths.h"

namespace brendolax::platform {

namespace {

// The relative path from `folder` down to `path`; nothing when `path` is not below or
// at `folder`.
std::optional<std::string> Below(std::string_view path, std::string_view folder) {
  std::optional<std::string> rel = RelativePath(folder, path);
  // The slash in "../" matters: a folder named "..old" below `folder` also starts with two dots
  // and is kept.
  if (!rel || *rel == ".." || rel->starts_with("../")) return std::nullopt;
  return rel;
}

void DropPrefix(std::string& text, char c) {
  if (!text.empty() && text.front() == c) text.erase(0, 1);
}

}  // namespace

std::string ExtractCollection(std::string_view path, std::string_view folder) {
  const std::optional<std::string> rel = Below(path, folder);
  if (!rel || *rel == ".") return "";
  std::string dir = DirectoryOf(*rel);
  DropPrefix(dir, '.');
  DropPrefix(dir, '/');
  DropPrefix(dir, '\\');
  std::string out;
  for (char c : dir) {
    if (c == '/' || c == '\\') {
      out += "|||";
    } else if (c != '.') {
      out += c;
    }
  }
  // Trimmed only after joining, so inner blanks stay: "a / b" gives "a ||| b".
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

bool PathIsInsideDirectory(std::string_view path, std::string_view directory) {
  const std::optional<std::string> rel = Below(path, directory);
  return rel && *rel != ".";
}

}  // namespace brendolax::platform
