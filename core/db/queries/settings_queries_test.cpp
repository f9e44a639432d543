/*
 * Checks the settings statements on a migrated library database that each test gets anew through
 * the fixture's lib_. Rows are written and read back through the statements themselves, and
 * ASSERT_TRUE stops a test before it dereferences a failed result. The migrated library is not
 * empty at the start: it holds a startRepairsDone row, which a test that compares the whole table
 * must either expect or clear.
 */
#include "core/db/queries/settings_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

#include "core/db/queries/testing/media_library.h"
#include "core/db/sql/testing/sql_matchers.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using testing::FailsWithCode;
using testing::FailsWithNoRows;
using ::testing::Field;
using ::testing::IsEmpty;
using testing::MediaLibrary;
using ::testing::Optional;
using ::testing::UnorderedElementsAre;

base::Context Bg() { return base::Context::Background(); }

// Compares all three fields, so a wrong flag fails as much as a wrong value. AllOf needs no using
// declaration because its arguments are ::testing types, through which the compiler finds it.
auto IsSetting(const std::string& key, const std::string& value, bool dirty) {
  return AllOf(Field(&Setting::key, key), Field(&Setting::value, value),
               Field(&Setting::dirty, dirty));
}

class SettingsQueriesTest : public ::testing::Test {
 protected:
  // The one row of `key`, or nothing.
  std::optional<Setting> Stored(const std::string& key) {
    auto all = lib_.q().GetAllSettings(Bg());
    // EXPECT_TRUE, since ASSERT_TRUE returns without a value and does not compile in a function
    // that returns one.
    EXPECT_TRUE(all);
    std::optional<Setting> found;
    // The conditional yields a copy of the list, or an empty one after a failed read, and the loop
    // keeps that temporary alive until it ends.
    for (const Setting& s : all ? *all : std::vector<Setting>{}) {
      // The loop goes on after a match so that a second row of the same key is noticed.
      if (s.key != key) continue;
      EXPECT_FALSE(found) << "two rows of " << key;
      found = s;
    }
    return found;
  }

  MediaLibrary lib_;
};

// Runs the upsert against a row that is absent, clean or marked, with the same or another value.
// Only the last case keeps the stored value: "off" is marked and differs from "on", so neither
// dirty = false nor value = excluded.value holds.
TEST_F(SettingsQueriesTest, ARemoteValueKeepsAMarkedLocalValueThatDiffers) {
  struct Case {
    const char* name;
    std::optional<std::pair<const char*, bool>> stored;  // value and flag before
    const char* remote;
    const char* want_value;
    bool want_dirty;
  };
  const Case cases[] = {
      {"no row", std::nullopt, "on", "on", false},
      {"clean row takes the service's value", std::pair{"off", false}, "on", "on", false},
      {"clean row with the same value", std::pair{"on", false}, "on", "on", false},
      {"marked row with the same value is unmarked", std::pair{"on", true}, "on", "on", false},
      {"marked row with another value stays", std::pair{"off", true}, "on", "off", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database and one key; with the previous case's row still there,
    // SetSetting would fail.
    ASSERT_TRUE(lib_.q().ClearAllSettings(Bg()));
    if (c.stored) {
      ASSERT_TRUE(lib_.q().SetSetting(Bg(), {.key = "k", .value = c.stored->first}));
      // SetSetting stores the row clean, so a marked starting state needs this second step.
      ASSERT_TRUE(lib_.q().SetSettinDirty(Bg(), {.dirty = c.stored->second, .key = "k"}));
    }
    ASSERT_TRUE(lib_.q().SetOrUpdateRemoteSetting(Bg(), {.key = "k", .value = c.remote}));
    auto row = Stored("k");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value, c.want_value);
    EXPECT_EQ(row->dirty, c.want_dirty);
  }
}

TEST_F(SettingsQueriesTest, TheFlagFollowsTheWritesThatSetIt) {
  ASSERT_TRUE(lib_.q().SetSetting(Bg(), {.key = "plain", .value = "1"}));
  ASSERT_TRUE(lib_.q().SetSettingToSync(Bg(), {.key = "synced", .value = "2"}));
  auto dirty = lib_.q().GetDirtySettings(Bg());
  ASSERT_TRUE(dirty);
  EXPECT_THAT(*dirty, ElementsAre(IsSetting("synced", "2", true)));

  // Swaps the two flags, which shows that the update both marks and unmarks while the values stay.
  ASSERT_TRUE(lib_.q().SetSettinDirty(Bg(), {.dirty = true, .key = "plain"}));
  ASSERT_TRUE(lib_.q().SetSettinDirty(Bg(), {.dirty = false, .key = "synced"}));
  dirty = lib_.q().GetDirtySettings(Bg());
  ASSERT_TRUE(dirty);
  EXPECT_THAT(*dirty, ElementsAre(IsSetting("plain", "1", true)));

  // Marking a key without a row creates none.
  ASSERT_TRUE(lib_.q().SetSettinDirty(Bg(), {.dirty = true, .key = "missing"}));
  auto all = lib_.q().GetAllSettings(Bg());
  ASSERT_TRUE(all);
  // The start of the migrated library recorded its repairs.
  EXPECT_THAT(*all,
              UnorderedElementsAre(IsSetting("plain", "1", true), IsSetting("synced", "2", false),
                                   IsSetting("startRepairsDone", "true", false)));
}

TEST_F(SettingsQueriesTest, GetSettingReadsOneValueAndNoRowIsTheNoRowsError) {
  ASSERT_TRUE(lib_.q().SetSetting(Bg(), {.key = "language", .value = "de"}));
  auto value = lib_.q().GetSetting(Bg(), "language");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, "de");
  EXPECT_THAT(lib_.q().GetSetting(Bg(), "other"), FailsWithNoRows());
}

TEST_F(SettingsQueriesTest, AnExistingKeyIsReplacedOnlyByClearingItFirst) {
  ASSERT_TRUE(lib_.q().SetSettingToSync(Bg(), {.key = "k", .value = "old"}));
  EXPECT_THAT(lib_.q().SetSetting(Bg(), {.key = "k", .value = "new"}),
              FailsWithCode(SQLITE_CONSTRAINT_PRIMARYKEY));
  EXPECT_THAT(lib_.q().SetSettingToSync(Bg(), {.key = "k", .value = "new"}),
              FailsWithCode(SQLITE_CONSTRAINT_PRIMARYKEY));
  // The two failed inserts changed neither the value nor the flag.
  EXPECT_THAT(Stored("k"), Optional(IsSetting("k", "old", true)));

  ASSERT_TRUE(lib_.q().ClearSetting(Bg(), "k"));
  // With the old row gone the same insert succeeds, and the new row starts clean instead of
  // inheriting the old mark.
  ASSERT_TRUE(lib_.q().SetSetting(Bg(), {.key = "k", .value = "new"}));
  EXPECT_THAT(Stored("k"), Optional(IsSetting("k", "new", false)));
}

TEST_F(SettingsQueriesTest, EmptyTablesListNothing) {
  // The startRepairsDone row has to go first, or GetAllSettings would still list it.
  ASSERT_TRUE(lib_.q().ClearAllSettings(Bg()));
  auto all = lib_.q().GetAllSettings(Bg());
  ASSERT_TRUE(all);
  EXPECT_THAT(*all, IsEmpty());
  auto dirty = lib_.q().GetDirtySettings(Bg());
  ASSERT_TRUE(dirty);
  EXPECT_THAT(*dirty, IsEmpty());
}

}  // namespace
}  // namespace brendolax::db
