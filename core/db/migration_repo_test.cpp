/*
 * Runs MigrationRepo on a migrated temporary library and checks the result by reading the settings
 * and media tables back with plain SQL. The fixture owns the log, clock, codec and database that
 * each repository works with, so they outlive it. Media rows are added after the fixture's own
 * migration, which leaves their missing sizes for the call under test to fill. One test builds no
 * repository itself and reaches the backfill through Migrate.
 */
#include "core/db/migration_repo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/fake_clock.h"
#include "core/base/testing/log_capture.h"
#include "core/db/medium.h"
#include "core/db/testing/temp_library.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;
using ::testing::Pair;

class MigrationRepoTest : public ::testing::Test {
 protected:
  void AddMedium(int64_t id, std::optional<int64_t> local_size, std::optional<Bytes> meta_data) {
    ASSERT_TRUE(db_.ExecContext(ctx_,
                                "INSERT INTO media (id, type, state, local_size, meta_data) "
                                "VALUES (?, 0, 1, ?, ?)",
                                id, local_size, meta_data));
  }

  static Bytes MetaDataOfSize(uint32_t size) {
    api::MediaMetaData record;
    record.name = "a.jpg";
    record.file_size = size;
    return *EncodeMetaData(record);
  }

  std::optional<int64_t> LocalSize(int64_t id) {
    std::optional<int64_t> size;
    EXPECT_TRUE(
        db_.QueryRowContext(ctx_, "SELECT local_size FROM media WHERE id = ?", id).Scan(size));
    return size;
  }

  const base::Context ctx_ = base::Context::Background();
  base::LogCapture log_;
  base::FakeClock clock_;
  const api::Codec codec_;
  testing::TempLibrary library_;
  // Stays the last member: its initializer uses library_ and log_, members are built in
  // declaration order, and the reverse order of destruction releases this handle before both.
  Db db_ = library_.OpenMigrated(log_.logger());
};

TEST_F(MigrationRepoTest, WritesTheDefaultSettingsThatAreMissing) {
  ASSERT_TRUE(
      db_.ExecContext(ctx_, "INSERT INTO settings (key, value) VALUES ('gridGrouping', 'day')"));
  // Clears what opening the library stored, so the four other settings found below can come only
  // from the constructor that follows, while 'day' shows that a value already present is kept.
  ASSERT_TRUE(db_.ExecContext(ctx_, "DELETE FROM settings WHERE key != 'gridGrouping'"));
  MigrationRepo repo(db_, log_.logger(), codec_, clock_);

  std::vector<std::pair<std::string, std::string>> settings;
  auto rows = db_.QueryContext(ctx_, "SELECT key, value FROM settings ORDER BY key");
  ASSERT_TRUE(rows);
  while (*rows->Next()) {
    // The names refer to the pair just appended, so Scan writes straight into the vector.
    auto& [key, value] = settings.emplace_back();
    ASSERT_TRUE(rows->Scan(key, value));
  }
  EXPECT_THAT(settings, ElementsAre(Pair("backupCamera", "true"), Pair("backupVideos", "true"),
                                    Pair("gridColumnCount", "3"), Pair("gridGrouping", "day"),
                                    Pair("installDate", "2026-01-01T00:00:00Z")));
}

TEST_F(MigrationRepoTest, BackfillTakesMissingSizesFromTheMetadata) {
  AddMedium(1, std::nullopt, MetaDataOfSize(1234));
  AddMedium(2, 99, MetaDataOfSize(1234));         // has a size
  AddMedium(3, std::nullopt, MetaDataOfSize(0));  // nothing to take
  AddMedium(4, std::nullopt, Bytes{0xff, 0xff});  // does not decode
  AddMedium(5, std::nullopt, std::nullopt);       // no metadata
  MigrationRepo repo(db_, log_.logger(), codec_, clock_);
  ASSERT_TRUE(repo.BackfillMediaSizes(ctx_));
  EXPECT_THAT(LocalSize(1), Optional(1234));
  EXPECT_THAT(LocalSize(2), Optional(99));
  EXPECT_EQ(LocalSize(3), std::nullopt);
  EXPECT_EQ(LocalSize(4), std::nullopt);
  EXPECT_EQ(LocalSize(5), std::nullopt);
}

TEST_F(MigrationRepoTest, EveryStartFillsSizesAgain) {
  AddMedium(1, std::nullopt, MetaDataOfSize(4321));
  base::LogCapture second;
  // The library is already at its newest step, so the size can appear only if Migrate runs the
  // backfill even with no step left to apply.
  ASSERT_TRUE(library_.Open(second.logger()).Migrate());
  EXPECT_THAT(LocalSize(1), Optional(4321));
}

TEST_F(MigrationRepoTest, ACancelledBackfillChangesNothing) {
  AddMedium(1, std::nullopt, MetaDataOfSize(1234));
  auto cancelled = base::WithCancel(ctx_);
  // Cancelled before the call, so the backfill has to report the cancellation instead of
  // succeeding. The size is then read through ctx_, which cancelling a derived context leaves
  // usable.
  cancelled.cancel();
  MigrationRepo repo(db_, log_.logger(), codec_, clock_);
  auto result = repo.BackfillMediaSizes(cancelled.ctx);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Is(base::ErrCanceled()));
  EXPECT_EQ(LocalSize(1), std::nullopt);
}

}  // namespace
}  // namespace brendolax::db
