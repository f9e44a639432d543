// Which files of a folder tree are Takeout archives, which archive entries are
// album metadata files, and which entry names the import takes at all.
#pragma once

#include <string_view>

namespace brendolax::takeout {

// "takeout-20240102T030405Z.zip", "takeout-20240102T030405Z-3.zip": the names
// Takeout gives its archives, case-sensitive.
bool IsTakeoutArchiveName(std::string_view last_element);

// "metadata.json" and its translations: the file that describes the album of
// its folder.
bool IsAlbumMetadataName(std::string_view last_element);

// Entry names come from the archive, which anyone may have made. The library
// later reopens an entry under the archive's path, "/" and this name, and tools
// may extract it under that name: so it must be relative, valid UTF-8, free of
// NUL and backslash, and hold no empty, "." or ".." element.
bool IsSafeEntryName(std::string_view name);

}  // namespace brendolax::takeout
