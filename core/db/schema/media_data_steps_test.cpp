/*
 * Exercises the three steps that repair rows of the media table: two write sort keys, one copies
 * the xxh3 hash out of the stored metadata record. The tests fill a MediaLibrary, run a step on
 * its database and read rows back with Stored, while the query log shows how many updates were
 * sent. Triggers that refuse an update, and a closed database, make the steps fail.
 */
#include "core/db/schema/media_data_steps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "core/db/queries/testing/media_library.h"
#include "core/db/sql/sql_error.h"
#include "core/utils/number/sort_order.h"
#include "sync/metadata.pb.h"

namespace brendolax::db {
namespace {

using ::testing::HasSubstr;
using testing::MediaLibrary;

base::Context Bg() { return base::Context::Background(); }

// One nanosecond short of the next second: the steps compute keys from the time read back from the
// database, Key from this value itself, so a second rounded up on the way would show as a
// different key.
const base::Time kTs = base::Time::FromUnix(1'700'000'000, 999'999'999, 3600);

int64_t Key(int64_t id) { return utils::CalculateOrder(kTs, id); }

Bytes Record(std::optional<uint64_t> xxh3) {
  ::protobuf::MediaMetaData record;
  record.set_filename("a.jpg");
  record.set_sizeinbytes(1234);
  if (xxh3) record.set_xxh3hash(*xxh3);
  const std::string bytes = record.SerializeAsString();
  return Bytes(bytes.begin(), bytes.end());
}

// How many updates of `column` the query log shows.
int Updates(const MediaLibrary& lib, std::string_view column) {
  // The "= ?" limits the count to updates with a bound value that set this column first.
  const std::string needle = "UPDATE media SET " + std::string(column) + " = ?";
  int count = 0;
  for (const std::string& line : lib.log().Lines()) count += line.find(needle) != std::string::npos;
  return count;
}

// Sort keys as the library holds them: 1 and 4 right, 2 without an id part, 3 with an id
// part but from another time, 5 without capture time, 6 zero.
void AddSortKeys(const MediaLibrary& lib) {
  // The mask clears the low 30 bits, which hold the id part. Subtracting 5 << 30 lowers the part
  // above them by five and leaves the id bits alone, so only a comparison with the capture time
  // can tell that key 3 is wrong.
  lib.Insert({
      {.id = 1, .ts = kTs, .state = 1, .sort_order = Key(1)},
      {.id = 2, .ts = kTs, .state = 1, .sort_order = Key(2) & ~int64_t{(1 << 30) - 1}},
      {.id = 3, .ts = kTs, .state = 1, .sort_order = Key(3) - (int64_t{5} << 30)},
      {.id = 4, .ts = kTs, .state = 3, .sort_order = Key(4)},
      {.id = 5, .state = 1, .sort_order = 0},
      {.id = 6, .ts = kTs, .state = -5, .sort_order = 0},
  });
}

TEST(MediaDataStepsTest, SortKeyStepsRepairWhatTheyCoverAndWriteNothingElse) {
  const struct {
    const char* name;
    std::function<base::Result<>(const Db&)> step;
    std::map<int64_t, int64_t> want;  // id -> sort key after the step
  } cases[] = {
      {"missing sort orders",
       MigrateMissingSortOrder,
       {{1, Key(1)},
        {2, Key(2)},
        {3, Key(3) - (int64_t{5} << 30)},
        {4, Key(4)},
        {5, 0},
        {6, Key(6)}}},
      {"every sort order",
       BackfillSortOrder,
       {{1, Key(1)}, {2, Key(2)}, {3, Key(3)}, {4, Key(4)}, {5, 0}, {6, Key(6)}}},
  };
  for (const auto& c : cases) {
    MediaLibrary lib;
    AddSortKeys(lib);
    const auto before = lib.All();
    ASSERT_TRUE(c.step(lib.db())) << c.name;
    int changed = 0;
    for (const auto& [id, key] : c.want) {
      EXPECT_EQ(lib.Stored(id).sort_order, key) << c.name << ": medium " << id;
      // Counts the rows whose stored key had to change: 2 and 6 for the first step, 2, 3 and 6 for
      // the second.
      changed += before.at(id).sort_order != key;
    }
    // An equal count shows that rows already right were not written again with the same value.
    EXPECT_EQ(Updates(lib, "sort_order"), changed) << c.name;

    // A second run finds nothing to repair.
    ASSERT_TRUE(c.step(lib.db())) << c.name;
    // The log still holds the first run's lines, so an unchanged count means the second run sent
    // no update.
    EXPECT_EQ(Updates(lib, "sort_order"), changed) << c.name;
  }
}

TEST(MediaDataStepsTest, SortKeyStepsStopAtAFailedUpdateAndKeepWhatTheyWrote) {
  for (auto step : {MigrateMissingSortOrder, BackfillSortOrder}) {
    MediaLibrary lib;
    lib.Insert({{.id = 1, .ts = kTs, .state = 1},
                {.id = 2, .ts = kTs, .state = 1},
                {.id = 3, .ts = kTs, .state = 1}});
    // ABORT undoes only the refused statement. Row 1 keeps its new key because it was written
    // before, and row 3 stays at 0 because the step ends at row 2.
    ASSERT_TRUE(lib.db().ExecContext(Bg(), R"sql(
        CREATE TRIGGER refuse_two BEFORE UPDATE OF sort_order ON media WHEN NEW.id = 2
        BEGIN SELECT RAISE(ABORT, 'refused'); END;)sql"));
    auto done = step(lib.db());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().Message(), "refused");
    EXPECT_EQ(lib.Stored(1).sort_order, Key(1));
    EXPECT_EQ(lib.Stored(3).sort_order, 0);
  }
}

TEST(MediaDataStepsTest, SortKeyStepsSkipATimeThatDoesNotParse) {
  for (auto step : {MigrateMissingSortOrder, BackfillSortOrder}) {
    MediaLibrary lib;
    lib.Insert({{.id = 1, .ts = kTs, .state = 1}, {.id = 2, .ts = kTs, .state = 1}});
    // Month 13 and hour 99 make no valid time. Such a row reads back without a time and keeps key
    // 0, yet the step succeeds and still repairs row 1.
    ASSERT_TRUE(
        lib.db().ExecContext(Bg(), "UPDATE media SET ts = '2024-13-45 99:00:00' WHERE id = 2"));
    ASSERT_TRUE(step(lib.db()));
    EXPECT_EQ(lib.Stored(1).sort_order, Key(1));
    EXPECT_EQ(lib.Stored(2).sort_order, 0);
    EXPECT_EQ(lib.Stored(2).ts, std::nullopt);
  }
}

TEST(MediaDataStepsTest, SortKeyStepsOnAnEmptyLibrarySucceed) {
  MediaLibrary lib;
  EXPECT_TRUE(MigrateMissingSortOrder(lib.db()));
  EXPECT_TRUE(BackfillSortOrder(lib.db()));
  EXPECT_TRUE(ExtractXxh3FromMetadata(lib.db(), lib.log().logger()));
}

TEST(MediaDataStepsTest, Xxh3StepTakesTheHashOfUploadedAndTrashedMediaFromTheirRecords) {
  MediaLibrary lib;
  const uint64_t high = 0xfedcba9876543210;
  // Only 1 and 2 gain a hash. The bytes of 3 are a varint that never ends, so parsing fails; 4
  // parses but has no hash; 5 is in a state the step leaves out; 6 keeps its 10 although its
  // record says 9.
  lib.Insert({
      {.id = 1, .meta_data = Record(high), .state = 1},
      {.id = 2, .meta_data = Record(7), .state = 2},
      {.id = 3, .meta_data = Bytes{0xff, 0xff, 0xff}, .state = 1},
      {.id = 4, .meta_data = Record(std::nullopt), .state = 1},
      {.id = 5, .meta_data = Record(8), .state = -5},
      {.id = 6, .meta_data = Record(9), .state = 1, .xxh3 = 10},
      {.id = 7, .state = 1},
  });
  ASSERT_TRUE(ExtractXxh3FromMetadata(lib.db(), lib.log().logger()));
  const std::map<int64_t, std::optional<int64_t>> want = {{1, static_cast<int64_t>(high)},
                                                          {2, 7},
                                                          {3, std::nullopt},
                                                          {4, std::nullopt},
                                                          {5, std::nullopt},
                                                          {6, 10},
                                                          {7, std::nullopt}};
  for (const auto& [id, xxh3] : want) EXPECT_EQ(lib.Stored(id).xxh3, xxh3) << "medium " << id;
  // The top bit of the hash is set, so the signed column holds it as a negative number with the
  // same 64 bits.
  EXPECT_LT(*lib.Stored(1).xxh3, 0);

  int warnings = 0;
  for (const std::string& line : lib.log().Lines()) {
    if (line.find("failed to unmarshal metadata for item") == std::string::npos) continue;
    ++warnings;
    EXPECT_THAT(line, HasSubstr("level=WARN"));
    EXPECT_THAT(line, HasSubstr("id=3"));
    EXPECT_THAT(line, HasSubstr("error="));
  }
  // Only the unreadable record of 3 warns; a record without a hash, as in 4, is passed over
  // silently.
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(Updates(lib, "xxh3"), 2);
}

TEST(MediaDataStepsTest, Xxh3StepErrorsNameWhatFailed) {
  MediaLibrary lib;
  lib.Insert({{.id = 4, .meta_data = Record(7), .state = 1}});
  ASSERT_TRUE(lib.db().ExecContext(Bg(), R"sql(
      CREATE TRIGGER refuse BEFORE UPDATE OF xxh3 ON media
      BEGIN SELECT RAISE(ABORT, 'refused'); END;)sql"));
  auto set = ExtractXxh3FromMetadata(lib.db(), lib.log().logger());
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().Message(), "failed to set xxh3 for item 4: refused");

  // With the database closed the read itself fails, and the added prefix must not hide the cause
  // from Is.
  ASSERT_TRUE(lib.db().Close());
  auto read = ExtractXxh3FromMetadata(lib.db(), lib.log().logger());
  ASSERT_FALSE(read);
  EXPECT_THAT(read.error().Message(), ::testing::StartsWith("failed to get items without xxh3: "));
  EXPECT_TRUE(read.error().Is(ErrDatabaseClosed()));
}

}  // namespace
}  // namespace brendolax::db
