// The names of an export folder: media files named after their service ids,
// collection folders from the folder path in a collection's stored name, and
// link names from the media's stored file names.
//
// Every name that comes from a collection or a file name is outside input: it
// may hold any byte. Cleaning replaces the characters that many file systems
// refuse, and also NUL (which would cut the name short at the system call) and
// every control character; only then is a name of "." or ".." replaced, so that
// no name can lead out of its folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace brendolax::sharing {

// `name` with each of / \ ? % * : | " < > , ; = and each control character
// replaced by
// "_", and "_" for a result of "." or "..".
std::string SanitizeDirName(std::string_view name);

// The cleaned folder names of a collection's stored name: one leading folder
// separator dropped, the rest split at every separator, empty pieces left out.
std::vector<std::string> CollectionSegments(std::string_view stored_name);

// The extension of a stored file name: from the last "." after the last "/",
// the dot included, letter case kept; empty without one. Control characters
// become "_".
std::string FileExtension(std::string_view file_name);

// The stored file name with its extension replaced by ".MOV": the name of a
// live photo's video part.
std::string SidecarFileName(std::string_view file_name);

// Fails unless `remote_id` is the decimal text of a service id.
[[nodiscard]] base::Result<> CheckDecimalId(std::string_view remote_id);

// {target}/media/{remote id}{extension of the file name}, and the video part's
// {target}/media/{remote id}.MOV; both fail for a service id that is not
// decimal.
[[nodiscard]] base::Result<std::string> ExportMediaPath(std::string_view target,
                                                        std::string_view remote_id,
                                                        std::string_view file_name);
[[nodiscard]] base::Result<std::string> ExportSidecarPath(std::string_view target,
                                                          std::string_view remote_id);

}  // namespace brendolax::sharing
