// The collection of a file below a sync directory: the folders between the two, which
// the upload files the medium under as an album.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::platform {

// The folder names from `folder` down to the file at `path`, joined with "|||", with
// every "." deleted and blanks trimmed at both ends: "2019|||Summer trip" for
// /p/2019/Summer trip/a.jpg under /p, "Trip 15" for /p/Trip 1.5/a.jpg, "hidden" for
// /p/.hidden/a.jpg. Empty for a file directly in the folder and for a path that is not
// below it. Lexical: no file is looked at.
std::string ExtractCollection(std::string_view path, std::string_view folder);

// Whether `path` lies strictly below `directory`, lexically: /photos2/a.jpg is not
// below /photos, and /photos is not below itself.
bool PathIsInsideDirectory(std::string_view path, std::string_view directory);

}  // namespace brendolax::platform
