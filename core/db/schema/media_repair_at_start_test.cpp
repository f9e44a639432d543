#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/db/queries/testing/media_library.h"
#include "core/utils/number/sort_order.h"
#include "sync/metadata.pb.h"

namespace brendolax::db {
namespace {

using testing::MediaLibrary;

constexpr std::string_view kForgetRepairs = "DELETE FROM settings WHERE key = 'startRepairsDone'";

Bytes MetaData() {
  ::protobuf::MediaMetaData record;
  record.set_filename("a.jpg");
  record.set_sizeinbytes(4321);
  record.set_xxh3hash(0x8000000000000001u);
  const std::string bytes = record.SerializeAsString();
  return Bytes(bytes.begin(), bytes.end());
}

const base::Time kTaken = base::Time::FromUnix(1'650'000'000, 0, 7200);

void Exec(const MediaLibrary& lib, std::string_view statement) {
  ASSERT_TRUE(lib.db().ExecContext(base::Context::Background(), statement));
}

// Every step is recorded, so a start applies nothing: it is the verification that runs
// the steps' repository work. A library of a build that did so at every start is repaired
// once, and then never read for it again.
TEST(MediaRepairAtStartTest, ARecordedLibraryIsRepairedAtOneStartOnly) {
  MediaLibrary lib;
  Exec(lib, kForgetRepairs);
  lib.Insert({
      {.id = 1,
       .ts = kTaken,
       .local_size = 4321,
       .meta_data = MetaData(),
       .state = 1,
       .sort_order = utils::CalculateOrder(kTaken, 1),
       .xxh3 = -1},
      // Damaged by hand: no sort key, no hash, no size.
      {.id = 2, .ts = kTaken, .meta_data = MetaData(), .state = 1, .sort_order = 0},
  });

  ASSERT_TRUE(lib.db().Migrate());

  const Medium repaired = lib.Stored(2);
  EXPECT_EQ(repaired.sort_order, utils::CalculateOrder(kTaken, 2));
  EXPECT_EQ(repaired.xxh3, static_cast<int64_t>(0x8000000000000001u));
  EXPECT_EQ(repaired.local_size, 4321);
  const Medium intact = lib.Stored(1);
  EXPECT_EQ(intact.xxh3, -1);
  EXPECT_EQ(intact.sort_order, utils::CalculateOrder(kTaken, 1));

  // Damaged again: the next start leaves it, since it reads no row for the repairs.
  Exec(lib, "UPDATE media SET sort_order = 0, xxh3 = NULL, local_size = NULL WHERE id = 2");
  ASSERT_TRUE(lib.db().Migrate());
  const Medium left = lib.Stored(2);
  EXPECT_EQ(left.sort_order, 0);
  EXPECT_EQ(left.xxh3, std::nullopt);
  EXPECT_EQ(left.local_size, std::nullopt);
}

// A start whose repairs fail records nothing: the next one repairs again.
TEST(MediaRepairAtStartTest, AFailedRepairIsTriedAgainAtTheNextStart) {
  MediaLibrary lib;
  Exec(lib, kForgetRepairs);
  lib.Insert({{.id = 1, .ts = kTaken, .meta_data = MetaData(), .state = 1, .sort_order = 0}});
  Exec(lib,
       "CREATE TRIGGER refuse_sort_keys BEFORE UPDATE OF sort_order ON media "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");

  ASSERT_TRUE(lib.db().Migrate());  // the failure of a verification is not the start's
  EXPECT_EQ(lib.Stored(1).sort_order, 0);

  Exec(lib, "DROP TRIGGER refuse_sort_keys");
  ASSERT_TRUE(lib.db().Migrate());
  EXPECT_EQ(lib.Stored(1).sort_order, utils::CalculateOrder(kTaken, 1));
}

}  // namespace
}  // namespace brendolax::db
