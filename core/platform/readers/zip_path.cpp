/*
 * Splits a path at the first ".zip" that ends a name and is a regular file on disk, so the answer
 * depends on the file system as well as the text. Climbing is judged on the member part as given,
 * because cleaning would already have resolved the ".." that gives it away.
 */
#include "core/platform/readers/zip_path.h"

#include <algorithm>

#include "core/platform/paths.h"

namespace brendolax::platform {

namespace {

constexpr std::string_view kZip = ".zip";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// Counts how deep the names lead: "a/../b" goes 1, 0, 1 and stays inside, while "a/../../b"
// reaches -1 and climbs out, even though it descends again afterwards.
bool ClimbsOutOfArchive(std::string_view member_part) {
  int depth = 0;
  size_t start = 0;
  while (start <= member_part.size()) {
    size_t end = start;
    while (end < member_part.size() && !IsSeparator(member_part[end])) ++end;
    const std::string_view name = member_part.substr(start, end - start);
    if (name == "..") {
      if (--depth < 0) return true;
    } else if (!name.empty() && name != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

std::optional<ZipMemberPath> SplitZipPath(std::string_view path) {
  for (size_t at = path.find(kZip); at != std::string_view::npos; at = path.find(kZip, at + 1)) {
    const size_t end = at + kZip.size();
    if (end < path.size() && !IsSeparator(path[end])) continue;
    std::string archive = utils::CleanPath(path.substr(0, end));
    if (!archive.ends_with(kZip) || !IsRegularFile(archive)) continue;
    // Cleaned as a whole, the member part must still lie below the archive.
    const std::string cleaned = utils::CleanPath(path);
    const bool below = cleaned.starts_with(archive) &&
                       (cleaned.size() == archive.size() || IsSeparator(cleaned[archive.size()]));
    if (!below || ClimbsOutOfArchive(path.substr(end)))
      return ZipMemberPath{std::move(archive), "", true};
    std::string member = cleaned.substr(archive.size());
    return ZipMemberPath{std::move(archive), std::move(member), false};
  }
  return std::nullopt;
}

std::string ZipMemberName(std::string_view member_part) {
  std::string name(member_part);
  std::replace(name.begin(), name.end(), '\\', '/');
  // The "/" put in front roots the name for cleaning and is then cut off, so an empty part gives
  // an empty name.
  name = utils::CleanPath("/" + name).substr(1);
  return name;
}

}  // namespace brendolax::platform
