/*
 * Decodes a medium's metadata for its file size and writes it to local_size through the caller's
 * handle.
 */
#include "core/db/repo/recorded_size.h"

#include "core/api/metadata_codec.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

namespace {

// The size comes first and the id second; both are int64_t, so a swap would still compile.
constexpr query::Exec<int64_t, int64_t> kSetLocalSize{
    "-- name: SetLocalSize :exec\n"
    "UPDATE media SET local_size = ? WHERE id = ?\n"};

}  // namespace

std::optional<int64_t> RecordedSize(const Bytes& meta_data) {
  static const api::Codec codec;
  auto record = codec.Decode(meta_data);
  if (!record) return std::nullopt;
  return int64_t{record->file_size};
}

base::Result<std::optional<int64_t>> StoreRecordedSize(const base::Context& ctx, const Db& tx,
                                                       int64_t id, const Bytes& meta_data) {
  const std::optional<int64_t> size = RecordedSize(meta_data);
  // A failed update is returned as an error, unlike metadata that does not decode.
  if (size) BX_TRY(kSetLocalSize(tx, ctx, *size, id));
  return size;
}

}  // namespace brendolax::db
