#include <gtest/gtest.h>

#include <string>

#include "core/db/queries/testing/media_library.h"
#include "core/utils/sort_order.h"
#include "sync/metadata.pb.h"

namespace brendolax::db {
namespace {

using testing::MediaLibrary;

// Every step is recorded, so a start applies nothing; verification runs the steps'
// repository work again, and that is what must repair the rows.
TEST(MediaRepairAtStartTest, AStartRepairsSortKeysHashesAndSizesOfARecordedLibrary) {
  MediaLibrary lib;
  ::protobuf::MediaMetaData record;
  record.set_filename("a.jpg");
  record.set_sizeinbytes(4321);
  record.set_xxh3hash(0x8000000000000001u);
  const std::string bytes = record.SerializeAsString();
  const Bytes meta_data(bytes.begin(), bytes.end());
  const base::Time ts = base::Time::FromUnix(1'650'000'000, 0, 7200);
  lib.Insert({
      {.id = 1, .ts = ts, .local_size = 4321, .meta_data = meta_data, .state = 1,
       .sort_order = utils::CalculateOrder(ts, 1), .xxh3 = -1},
      // Damaged by hand: no sort key, no hash, no size.
      {.id = 2, .ts = ts, .meta_data = meta_data, .state = 1, .sort_order = 0},
  });

  ASSERT_TRUE(lib.db().Migrate());

  const Medium repaired = lib.Stored(2);
  EXPECT_EQ(repaired.sort_order, utils::CalculateOrder(ts, 2));
  EXPECT_EQ(repaired.xxh3, static_cast<int64_t>(0x8000000000000001u));
  EXPECT_EQ(repaired.local_size, 4321);
  const Medium intact = lib.Stored(1);
  EXPECT_EQ(intact.xxh3, -1);
  EXPECT_EQ(intact.sort_order, utils::CalculateOrder(ts, 1));
}

}  // namespace
}  // namespace brendolax::db
