/*
 * Sorts file names into images, videos and neither by looking up the lowered text after the last
 * dot in two fixed lists. The same lists set, at compile time, the size of the stack buffer for
 * the lowering, so a longer entry widens it without another edit. The image list is also handed
 * out as it stands to callers that need the extensions themselves.
 */
#include "core/platform/media_type.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace brendolax::platform {

namespace {

constexpr std::array<std::string_view, 14> kImageExtensions = {
    "jpg",   "jpeg",  "png",  "gif",  "heic", "webp", "heif",
    "heifs", "heics", "avci", "avcs", "hif",  "tiff", "tif"};
constexpr std::array<std::string_view, 8> kVideoExtensions = {"mp4", "mov",  "avi",  "3gp",
                                                              "mpg", "mpeg", "webm", "mkv"};

template <size_t N>
bool Contains(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

template <size_t N>
constexpr size_t LongestOf(const std::array<std::string_view, N>& list) {
  size_t longest = 0;
  for (const std::string_view value : list) longest = std::max(longest, value.size());
  return longest;
}

constexpr size_t kLongestExtension =
    std::max(LongestOf(kImageExtensions), LongestOf(kVideoExtensions));

}  // namespace

int MediaType(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kMediaTypeNone;
  // Lowered in place on the stack: this runs for every file a folder scan lists.
  const std::string_view given = name.substr(dot + 1);
  char lowered[kLongestExtension];
  // Keeps the transform inside the buffer. The longest entries, such as "heifs", have 5
  // characters, so a longer extension could match nothing anyway. An empty one, as in "a.", passes
  // here and matches no entry.
  if (given.size() > sizeof lowered) return kMediaTypeNone;
  std::transform(given.begin(), given.end(), lowered,
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
  const std::string_view extension(lowered, given.size());
  if (Contains(kImageExtensions, extension)) return kMediaTypeImage;
  if (Contains(kVideoExtensions, extension)) return kMediaTypeVideoFile;
  return kMediaTypeNone;
}

std::span<const std::string_view> PhotoFileExtensions() { return kImageExtensions; }

}  // namespace brendolax::platform
