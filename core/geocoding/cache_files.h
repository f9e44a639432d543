// The file operations of the geodata cache: whole-file reads, folders made with their
// parents, and writes that appear under their final name only when complete.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::geocoding {

// True when a file-status query on `path` succeeds.
bool FileExists(const std::string& path);

// The whole file, or nothing when it does not exist.
base::Result<std::optional<std::string>> ReadFileIfExists(const std::string& path);

// Creates the folder and its missing parents with permission 0700.
base::Result<> CreateFolders(const std::string& path);

// Writes `bytes` to a temporary file beside `path` (permission 0644), flushes it to disk
// and renames it over `path`, so that readers and a crash at any point see the old file
// or the whole new one. Concurrent writers of the same path each use their own
// temporary file; the last rename wins.
base::Result<> WriteFileAtomically(const std::string& path, std::string_view bytes);

// Deletes the file; a file that is already gone is no failure.
void RemoveFile(const std::string& path);

}  // namespace brendolax::geocoding
