/*
 * Orders archive entries and keeps album lists free of duplicates. Entries have two orders: by
 * file name with the entry path as tie-breaker, and by the full reference text.
 */
#include "core/takeout/records.h"

#include <algorithm>

namespace brendolax::takeout {

namespace {

int Sign(int compared) { return (compared > 0) - (compared < 0); }

}  // namespace

void AddAlbum(std::vector<std::string>& albums, const std::optional<std::string>& album) {
  if (album && std::find(albums.begin(), albums.end(), *album) == albums.end()) {
    albums.push_back(*album);
  }
}

int FileInfo::Compare(const FileInfo& other) const {
  if (const int c = file_name().compare(other.file_name()); c != 0) return c;
  return file_path.compare(other.file_path);
}

int FileInfo::CompareFullPath(const FileInfo& other) const {
  if (zip_path == other.zip_path) return Sign(file_path.compare(other.file_path));
  // The two texts are each a zip path, "/" and an entry path: compared piece by piece.
  const std::string_view a[] = {*zip_path, "/", file_path};
  const std::string_view b[] = {*other.zip_path, "/", other.file_path};
  size_t i = 0, j = 0, at_a = 0, at_b = 0;
  // Each round compares the longest stretch that lies within one piece on both sides. For
  // "a.zip/x" against "a/b", the first round finds "a" equal to "a", and the second compares "."
  // with "/" and returns -1.
  while (i < 3 && j < 3) {
    const size_t n = std::min(a[i].size() - at_a, b[j].size() - at_b);
    if (const int c = a[i].substr(at_a, n).compare(b[j].substr(at_b, n)); c != 0) return Sign(c);
    at_a += n;
    at_b += n;
    if (at_a == a[i].size()) ++i, at_a = 0;
    if (at_b == b[j].size()) ++j, at_b = 0;
  }
  return (i < 3) - (j < 3);
}

}  // namespace brendolax::takeout
