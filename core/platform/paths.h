// Lexical path handling (cleaning, relative paths, last elements and file types),
// absolute paths for external tools, and folder creation with an explicit mode.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/utils/text/clean_path.h"

namespace brendolax::platform {

// The path that leads from `base` to `target`, both cleaned first and compared as
// texts: "." when they are equal, "../x" when `target` lies beside `base`. Nothing when
// one is absolute and the other is not, or when `base` climbs above a point that
// `target` does not share ("../a" against "b").
std::optional<std::string> RelativePath(std::string_view base, std::string_view target);

// The last element of a path, trailing separators ignored: "/" for the root, "." for
// the empty path.
std::string BaseName(std::string_view path);
// What follows the last "/" of a file's path (the whole path when it holds none), as a
// view of it: for the paths of files a walk found, which never end in "/".
std::string_view FileNameOf(std::string_view path);

// The lower-cased text after the last dot of the last element: "jpg" for IMG_0001.JPG,
// "gz" for a.tar.gz, empty for /a/b.c/photo.
std::string FileType(std::string_view path);

// The cleaned absolute form of `path`, relative paths taken from the working folder.
// A tool given such a path cannot read it as an option ("-x") or a protocol ("http:").
base::Result<std::string> AbsolutePath(std::string_view path);

// Creates `path` and every missing parent with `mode` (less the file-creation mask);
// an existing folder is no failure.
base::Result<> MakeDirectories(const std::string& path, mode_t mode);

// Whether `path` names a regular file, symbolic links followed.
bool IsRegularFile(const std::string& path);

// The folder part of a path ("." for a bare name).
std::string DirectoryOf(std::string_view path);

}  // namespace brendolax::platform
