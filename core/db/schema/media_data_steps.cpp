/*
 * Mends media rows from what the rows themselves hold: the sort key from capture time and id, the
 * xxh3 from the stored metadata record. Both sort key repairs share one loop and differ only in
 * the test that picks the wrong rows. Because a mended row no longer meets its test, running the
 * work again leaves it alone.
 */
#include "core/db/schema/media_data_steps.h"

#include <bit>
#include <cstdint>
#include <string_view>

#include "core/base/format.h"
#include "core/protobuf/wire.h"
#include "core/utils/number/sort_order.h"
#include "sync/metadata.pb.h"

namespace brendolax::db {

namespace {

// Sets the sort key of every medium with a capture time whose stored key `needs_repair`
// says is wrong, given the key its time and id give.
template <class NeedsRepair>
base::Result<> RepairSortOrders(const GeneratedQueries& db, NeedsRepair needs_repair) {
  const base::Context ctx = base::Context::Background();
  const auto rows = BX_TRY(db.GetMediaIdAndSortOrder(ctx));
  for (const GetMediaIdAndSortOrderRow& row : rows) {
    if (!row.ts) continue;
    const int64_t key = utils::CalculateOrder(*row.ts, row.id);
    if (!needs_repair(row.sort_order, key)) continue;
    BX_TRY(db.SetSortOrder(ctx, {.sort_order = key, .id = row.id}));
  }
  return base::Ok();
}

std::string_view AsText(const Bytes& bytes) {
  // The view borrows the bytes. In the call to Decode below, the copy that value_or makes lives
  // until that call has returned.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

base::Result<> MigrateMissingSortOrder(const GeneratedQueries& db) {
  // Looks at the stored key alone: one that carries an id but is wrong passes here and is left to
  // BackfillSortOrder.
  return RepairSortOrders(db,
                          [](int64_t stored, int64_t) { return utils::IsPrimaryKeyZero(stored); });
}

base::Result<> BackfillSortOrder(const GeneratedQueries& db) {
  return RepairSortOrders(db, [](int64_t stored, int64_t key) { return stored != key; });
}

base::Result<> ExtractXxh3FromMetadata(const GeneratedQueries& db, const base::Logger& logger) {
  const base::Context ctx = base::Context::Background();
  auto rows = db.GetItemsWithoutXxh3(ctx);
  if (!rows) return base::Errorf("failed to get items without xxh3: %w", rows.error());
  for (const GetItemsWithoutXxh3Row& row : *rows) {
    ::protobuf::MediaMetaData record;
    // The statement only returns rows whose meta_data is present.
    if (auto decoded = protobuf::Decode(AsText(row.meta_data.value_or(Bytes{})), record);
        !decoded) {
      logger.Warn("failed to unmarshal metadata for item", "id", row.id, "error",
                  decoded.error().Message());
      continue;
    }
    if (!record.has_xxh3hash()) continue;
    // Keeps all 64 bits rather than the numeric value: an unsigned hash of 2^64 - 1 is stored as
    // -1.
    const int64_t xxh3 = std::bit_cast<int64_t>(record.xxh3hash());
    if (auto set = db.SetMediaXxh3(ctx, {.xxh3 = xxh3, .id = row.id}); !set) {
      return base::Errorf("failed to set xxh3 for item %d: %w", row.id, set.error());
    }
  }
  return base::Ok();
}

}  // namespace brendolax::db
