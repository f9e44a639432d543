#include "core/takeout/records.h"

#include <algorithm>

namespace brendolax::takeout {

void AddAlbum(std::vector<std::string>& albums, const std::optional<std::string>& album) {
  if (album && std::find(albums.begin(), albums.end(), *album) == albums.end()) {
    albums.push_back(*album);
  }
}

int FileInfo::Compare(const FileInfo& other) const {
  if (const int c = file_name.compare(other.file_name); c != 0) return c;
  return file_path.compare(other.file_path);
}

}  // namespace brendolax::takeout
