// Local references to members of zip archives: the archive's path, then "/" and the
// member's name inside it, as Takeout imports store them.
//
// A reference names a member only where the part up to a ".zip" is an existing regular
// file and a separator (or nothing) follows it. A folder that is merely named like an
// archive ("photos.zip/", "photos.zip.d/") holds plain files, which must stay readable.
//
// Inside the member part both "/" and "\" separate names, as archives are written with
// either. A member part that climbs out of its archive ("x.zip/../../y.jpg") names no
// member: every reader and the tool input refuse it, instead of cleaning it into a
// path beside the archive.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brendolax::platform {

struct ZipMemberPath {
  std::string archive;  // the cleaned path of the archive, ending in ".zip"
  // What follows it, cleaned: "/" (or "\") and the member's name, or empty. Empty too
  // when the member part climbs out of the archive.
  std::string member;
  bool escapes = false;  // the member part climbs out of the archive
};

// The archive and member of a zip member reference, or nothing for a plain path. The
// part up to each ".zip" is cleaned and tried in turn; the first that is an archive
// counts.
std::optional<ZipMemberPath> SplitZipPath(std::string_view path);

inline bool IsZipMemberPath(std::string_view path) { return SplitZipPath(path).has_value(); }

// Whether a ".." of the member text, with "/" and "\" both separators, leads above the
// archive.
bool ClimbsOutOfArchive(std::string_view member_part);

// The member's name inside its archive: the member part cleaned, without its leading
// separator, with backslashes turned into "/".
std::string ZipMemberName(std::string_view member_part);

}  // namespace brendolax::platform
