// What tells one version of a medium's file from another without reading it: its size and
// modification time, which every write changes.
//
// An upload reads the file many times (its hashes, its metadata, its renditions, the
// sealed original of every try). They all read one version only when the file has the
// size and modification time at its confirmation that it had when it was opened for its
// import, which the import records. A file still being written (a copy from a card reader
// or a share, which may pause between pieces) is not read at all until it has stayed as it
// is for a while: the status change time tells how recently anything changed it, and no
// one can set it back (a copy that keeps the original's modification time still sets it).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/medium.h"

namespace brendolax::upload {

// How long a file must have stayed as it is before its import reads it.
inline constexpr base::Duration kFileSettleTime = std::chrono::seconds(2);

struct FileState {
  int64_t size = 0;
  int64_t modified_ns = 0;  // since the epoch
  int64_t changed_ns = 0;   // the status change time, since the epoch

  // The same version of the file, as far as its size and modification time tell.
  bool SameVersion(const FileState& other) const {
    return size == other.size && modified_ns == other.modified_ns;
  }
  friend bool operator==(const FileState&, const FileState&) = default;
};

// The state of the file at `path`, links followed.
base::Result<FileState> ReadFileState(const std::string& path);

// The file at `path`, whose state was `opened` just before it was opened, once it has
// stayed as it is for kFileSettleTime by `clock`: a file changed more recently is looked at
// again when that much time has passed since its change, and fails with ErrFileChanged
// when it has changed meanwhile. A change time that far ahead of the clock tells nothing
// and is not waited for.
base::Result<FileState> SettledFileState(const base::Context& ctx, const std::string& path,
                                         const FileState& opened, base::Clock& clock);

// Whether the file of a medium imported here no longer has the size and modification time
// that its import recorded; false for a medium whose import recorded none (imported before
// they were recorded, or found on the service), and a failure when the file or the record
// cannot be read.
base::Result<bool> ChangedSinceImport(const db::Medium& medium);

}  // namespace brendolax::upload
