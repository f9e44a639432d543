// The file size a medium's metadata records: every write of a medium the service sent (a
// pull, a confirmed upload, a received share) keeps it in local_size, which the view of
// the largest files sorts by.
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/db.h"
#include "core/db/queries/records.h"

namespace brendolax::db {

// Nothing when the bytes do not decode.
std::optional<int64_t> RecordedSize(const Bytes& meta_data);

// Stores that size on the row `id` and gives it; metadata that does not decode leaves the
// row's size as it was and gives nothing.
base::Result<std::optional<int64_t>> StoreRecordedSize(const base::Context& ctx, const Db& tx,
                                                       int64_t id, const Bytes& meta_data);

}  // namespace brendolax::db
