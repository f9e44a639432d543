// Local references to members of zip archives: the archive's path, then "/" and the
// member's name inside it, as Takeout imports store them.
//
// A reference names a member only where the part up to a ".zip" is an existing regular
// file and a separator (or nothing) follows it. A folder that is merely named like an
// archive ("photos.zip/", "photos.zip.d/") holds plain files, which must stay readable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brendolax::platform {

struct ZipMemberPath {
  std::string archive;  // the cleaned path of the archive, ending in ".zip"
  std::string member;   // what follows it: "/" (or "\") and the member's name, or empty
};

// The archive and member of a zip member reference, or nothing for a plain path. The
// path is cleaned first; the first ".zip" that ends at an archive counts.
std::optional<ZipMemberPath> SplitZipPath(std::string_view path);

inline bool IsZipMemberPath(std::string_view path) { return SplitZipPath(path).has_value(); }

// The member's name inside its archive: the member part cleaned, without its leading
// separator, with backslashes turned into "/".
std::string ZipMemberName(std::string_view member_part);

}  // namespace brendolax::platform
