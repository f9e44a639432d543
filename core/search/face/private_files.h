// The debug files of the face pipeline show faces, so they are private to the user:
// folders 0700 and files 0600, whatever the process's file-creation mask.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/exec/unique_fd.h"

namespace brendolax::face {

// Creates the folder and its missing parents as 0700; the folder itself is narrowed to
// 0700 when it existed already.
base::Result<> MakePrivateFolder(const std::string& path);

// Creates or truncates the file for writing, as 0600 (an existing file is narrowed to
// 0600), close-on-exec.
base::Result<exec::UniqueFd> CreatePrivateFile(const std::string& path);

// Writes all of `bytes`.
base::Result<> WriteAll(const exec::UniqueFd& fd, std::span<const uint8_t> bytes);

// The last element of a path after trailing slashes go; "." for an empty path and "/"
// for one made only of slashes.
std::string BaseName(std::string_view path);

}  // namespace brendolax::face
