#include "core/platform/media_type.h"

#include <algorithm>
#include <array>
#include <string>

namespace brendolax::platform {

namespace {

constexpr std::array<std::string_view, 14> kImageExtensions = {
    "jpg", "jpeg", "png", "gif", "heic", "webp", "heif",
    "heifs", "heics", "avci", "avcs", "hif", "tiff", "tif"};
constexpr std::array<std::string_view, 8> kVideoExtensions = {
    "mp4", "mov", "avi", "3gp", "mpg", "mpeg", "webm", "mkv"};

template <size_t N>
bool Contains(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

int MediaType(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kMediaTypeNone;
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
  if (Contains(kImageExtensions, extension)) return kMediaTypeImage;
  if (Contains(kVideoExtensions, extension)) return kMediaTypeVideoFile;
  return kMediaTypeNone;
}

std::span<const std::string_view> PhotoFileExtensions() { return kImageExtensions; }

}  // namespace brendolax::platform
