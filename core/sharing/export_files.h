// File-system steps of an export: private folders, the presence of a file, a
// download put in place only once complete, and hard links that are made once.
#pragma once

#include <string>

#include "core/base/error.h"

namespace brendolax::sharing {

// Export folders are 0700 and files 0600, as the rest of the user's data.
inline constexpr unsigned kExportFileMode = 0600;

// Makes the folder with its missing parents, each 0700; an existing one is
// kept.
[[nodiscard]] base::Result<> MakeExportDir(const std::string& path);

// True for a regular file at `path`, false when nothing is there. Anything else
// (another kind of entry, a query that fails otherwise) is an error, so that
// only a file already written is taken as done.
[[nodiscard]] base::Result<bool> ExportFilePresent(const std::string& path);

// Where a download of `path` is written before it is complete.
std::string PartPath(const std::string& path);
// Gives the complete download at PartPath(path) its mode and name.
[[nodiscard]] base::Result<> CommitPart(const std::string& path);

// What a link step did.
enum class Linked { kMade, kAlreadyThere, kNameTaken };

// Hard-links `source` as `link`: kAlreadyThere when `link` is already that
// file, kNameTaken when it is another entry.
[[nodiscard]] base::Result<Linked> LinkOnce(const std::string& source, const std::string& link);

}  // namespace brendolax::sharing
