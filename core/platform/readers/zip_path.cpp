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
  std::string name = CleanPath(member_part).substr(1);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

}  // namespace brendolax::platform
