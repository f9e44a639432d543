#include "core/platform/readers/zip_path.h"

#include <algorithm>

#include "core/platform/paths.h"

namespace brendolax::platform {

namespace {

constexpr std::string_view kZip = ".zip";

}  // namespace

std::optional<ZipMemberPath> SplitZipPath(std::string_view path) {
  const std::string cleaned = CleanPath(path);
  for (size_t at = cleaned.find(kZip); at != std::string::npos;
       at = cleaned.find(kZip, at + 1)) {
    const size_t end = at + kZip.size();
    if (end < cleaned.size() && cleaned[end] != '/' && cleaned[end] != '\\') continue;
    std::string archive = cleaned.substr(0, end);
    if (IsRegularFile(archive)) return ZipMemberPath{std::move(archive), cleaned.substr(end)};
  }
  return std::nullopt;
}

std::string ZipMemberName(std::string_view member_part) {
  // Backslashes become separators before cleaning, so that doubled or mixed ones
  // collapse too; cleaning below a root of its own leaves no leading separator.
  std::string rooted = "/" + std::string(member_part);
  std::replace(rooted.begin(), rooted.end(), '\\', '/');
  return CleanPath(rooted).substr(1);
}

}  // namespace brendolax::platform
