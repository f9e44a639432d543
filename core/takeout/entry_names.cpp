/*
 * Judges names alone, without touching the file system or an archive. The first two functions
 * compare whole names with known ones, while IsSafeEntryName refuses a name at the first rule it
 * breaks.
 */
#include "core/takeout/entry_names.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>

#include "core/base/unicode.h"

namespace brendolax::takeout {

bool IsTakeoutArchiveName(std::string_view last_element) {
  // Static, so the pattern is compiled once, on the first call.
  static const RE2 pattern(R"(^takeout-\d{8}T\d{6}Z(-\d+)*\.zip$)");
  return RE2::FullMatch(last_element, pattern);
}

bool IsAlbumMetadataName(std::string_view last_element) {
  static constexpr std::array<std::string_view, 7> kNames = {
      "metadata.json",  "métadonnées.json", "metadati.json", "metadáta.json",
      "Metadaten.json", "метаданные.json",  "метаданни.json"};
  return std::find(kNames.begin(), kNames.end(), last_element) != kNames.end();
}

bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
    return false;
  }
  for (size_t pos = 0; pos < name.size();) {
    if (static_cast<unsigned char>(name[pos]) < 0x80) {
      ++pos;
      continue;
    }
    size_t size = 0;
    if (base::DecodeRune(name, pos, size) == base::kInvalidRune) return false;
    pos += size;
  }
  // The `<=` makes a trailing slash count: for "a/" the last round starts at 2, the length, finds
  // an empty element and refuses the name.
  for (size_t start = 0; start <= name.size();) {
    const size_t end = std::min(name.find('/', start), name.size());
    const std::string_view element = name.substr(start, end - start);
    if (element.empty() || element == "." || element == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace brendolax::takeout
