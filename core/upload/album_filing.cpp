/*
 * Decides by name alone whether a medium is filed into its folder's album, comparing in lower
 * case.
 */
#include "core/upload/album_filing.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/upload/upload_service.h"

namespace brendolax::upload {

namespace {

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF,
  // which bytes of UTF-8 names can be.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

bool IsFiledIntoAlbum(std::string_view item_name, std::string_view folder) {
  if (folder.empty()) return false;
  if (AsciiLower(item_name).find("burst") != std::string::npos) return false;
  const std::string album = AsciiLower(folder);
  // Only the folder is lowered, so an excluded name must itself be lower case to match.
  return std::ranges::find(kExcludedAlbumNames, album) == std::end(kExcludedAlbumNames);
}

}  // namespace brendolax::upload
