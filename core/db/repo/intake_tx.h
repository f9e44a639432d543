// The intake's view of one repository transaction: the reads and writes that take
// an item in (matching, the move of a known medium, the insert of a new one, its
// collection memberships), all on the transaction. A batch of items runs on one
// such transaction, each item inside a savepoint of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/medium.h"
#include "core/db/repo/intake_links.h"
#include "core/db/repo/repo_types.h"

namespace brendolax::db {

// A medium found locally and not yet imported.
struct NotImportedMedium {
  std::string local_reference;
  std::string file_name;
  std::optional<base::Time> ts;  // capture time
  int64_t type = 0;
  UploadState state = kUploadStatePending;
  std::string bucket;
  bool hidden = false;
  bool liked = false;
  Bytes meta_data;
};

class IntakeTx : public IntakeLinks {
 public:
  using IntakeLinks::IntakeLinks;

  // Nothing both for no match and for a failed read.
  std::optional<Medium> FindMediaByLocalReference(std::string_view local_reference) const;
  // Empty both for no match and for a failed read.
  std::vector<Medium> FindRemoteOnlyByFileName(std::string_view file_name) const;
  base::Result<> SetMediaLocalReference(int64_t id, const std::string& local_reference) const;
  // The medium no longer stands for any local file.
  base::Result<> ClearMediaLocalReference(int64_t id) const;
  base::Result<> SetMediaLocalBucket(int64_t id, std::string_view bucket) const;
  // The row and its sort key; a local reference already stored fails with a
  // constraint error.
  base::Result<Medium> InsertNotImported(const NotImportedMedium& medium) const;
};

// The step of the item with this index of a batch.
using IntakeStep = std::function<base::Result<>(size_t index, const IntakeTx& tx)>;

// How far a batch got: the steps before `committed` are in the library.
struct IntakeBatchResult {
  size_t committed = 0;
  // The failure of the step at `committed` (or the commit's, when it failed).
  base::Result<> result;
};

}  // namespace brendolax::db
