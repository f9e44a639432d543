/*
 * Seeds default settings on construction and, on request, fills in missing media sizes from each
 * row's stored metadata. Both can be repeated, because the statements leave existing values alone.
 */
#include "core/db/migration_repo.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace brendolax::db {

namespace {

// A key that is already there keeps its value, so installDate stays at the time first written.
constexpr std::string_view kInsertDefaultSetting =
    "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO NOTHING";
// Only the rows the backfill can change: the others are skipped by its rules anyway.
constexpr std::string_view kMediaWithoutSize =
    "SELECT id, meta_data FROM media WHERE local_size IS NULL AND length(meta_data) > 0";
constexpr std::string_view kSetMediaSize =
    "UPDATE media SET local_size = ? WHERE id = ? AND local_size IS NULL";

}  // namespace

MigrationRepo::MigrationRepo(Db db, base::Logger logger, const api::MetaDataCodec& codec,
                             base::Clock& clock)
    : db_(std::move(db)), logger_(std::move(logger)), codec_(codec) {
  const std::pair<std::string_view, std::string> defaults[] = {
      {"backupCamera", "true"},
      {"backupVideos", "true"},
      {"gridGrouping", "month"},
      {"gridColumnCount", "3"},
      {"installDate", clock.Now().FormatRFC3339()},
  };
  for (const auto& [key, value] : defaults) {
    // A failed default is logged and the loop goes on; construction does not report it.
    if (auto written =
            db_.ExecContext(base::Context::Background(), kInsertDefaultSetting, key, value);
        !written) {
      logger_.Error(written.error().Message());
    }
  }
}

base::Result<> MigrationRepo::BackfillMediaSizes(const base::Context& ctx) {
  std::lock_guard lock(writer_);
  return Tx(db_, [&](const Db& tx) -> base::Result<> {
    // Sizes are collected first and written after the query has run to its end, so the scan never
    // meets rows changed under it.
    std::vector<std::pair<int64_t, uint32_t>> sizes;
    auto rows = BX_TRY(tx.QueryContext(ctx, kMediaWithoutSize));
    while (BX_TRY(rows.Next())) {
      int64_t id = 0;
      Bytes meta_data;
      BX_TRY(rows.Scan(id, meta_data));
      auto decoded = codec_.Decode(meta_data);
      // Rows that do not decode or give size 0 stay NULL and are looked at again next time.
      if (decoded && decoded->file_size > 0) sizes.emplace_back(id, decoded->file_size);
    }
    for (const auto& [id, size] : sizes) BX_TRY(tx.ExecContext(ctx, kSetMediaSize, size, id));
    return base::Ok();
  });
}

MigrationRepo NewRepo(Db db, base::Logger logger) {
  // Static, so the codec outlives the repo built with a reference to it.
  static const api::Codec codec;
  return MigrationRepo(std::move(db), std::move(logger), codec, base::SystemClock());
}

}  // namespace brendolax::db
