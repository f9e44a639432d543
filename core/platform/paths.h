// Lexical path cleaning, absolute paths for external tools, and folder creation with an
// explicit mode.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::platform {

// The shortest lexically equal path, touching no file: repeated separators collapse,
// "." elements go, ".." removes the element before it (and is dropped right after the
// root), a trailing separator goes; an empty path becomes ".".
std::string CleanPath(std::string_view path);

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
