/*
 * Exercises the settings, the backup mode and a few neighbouring calls through a whole Repo over a
 * test library. Tests tell the cache from the table by counting logged queries, or by changing
 * rows through the fixture, behind the cache. Failures are provoked with triggers that refuse a
 * statement, a renamed table or a secret store told to fail. Restart gives a Repo that runs the
 * start steps again over the same library, which shows what survives without the old cache.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/format.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/setting_keys.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Optional;

// How often the query log shows the settings read of one key.
int SettingReads(const testing::RepoFixture& f) {
  // Lines are matched by the SQL text, not by the key, and the start steps read settings too.
  // Callers therefore compare with a count taken just before.
  int reads = 0;
  for (const std::string& line : f.library().log().Lines()) {
    if (line.find("SELECT value FROM settings WHERE key = ?") != std::string::npos) ++reads;
  }
  return reads;
}

bool HasKey(const std::vector<Setting>& settings, std::string_view key) {
  return std::ranges::any_of(settings, [&](const Setting& s) { return s.key == key; });
}

class RepoSettingsTest : public ::testing::Test {
 protected:
  // A write of `key` fails from now on: its insert is refused.
  void RefuseInsertsOf(std::string_view key) {
    // WriteSetting deletes the old row before it inserts, and this trigger stops only the insert.
    // A test that uses it thus shows whether the transaction brings the deleted row back.
    f_.Exec("CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.key = '" + std::string(key) +
            "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }

  const base::Context ctx_;
  testing::RepoFixture f_;
  Repo& repo() { return f_.repo(); }
};

TEST_F(RepoSettingsTest, AKeyWithoutRowIsCachedAsAbsent) {
  const int before = SettingReads(f_);
  EXPECT_EQ(repo().GetSetting(ctx_, "neverWritten"), std::nullopt);
  EXPECT_EQ(repo().GetSetting(ctx_, "neverWritten"), std::nullopt);
  // Two calls cost one query: the second is answered by the cached absence.
  EXPECT_EQ(SettingReads(f_), before + 1);
}

TEST_F(RepoSettingsTest, AWrittenValueIsReadFromTheCache) {
  ASSERT_TRUE(repo().SetSetting(ctx_, "gridGrouping", "day"));
  // Counted after the write, so an unchanged number below means that the commit itself put the
  // value into the cache.
  const int before = SettingReads(f_);
  EXPECT_EQ(repo().GetSetting(ctx_, "gridGrouping"), "day");
  EXPECT_EQ(SettingReads(f_), before);
  EXPECT_EQ(f_.SettingRow("gridGrouping"), "day");
}

TEST_F(RepoSettingsTest, AFailedReadIsNotCachedAsAbsent) {
  f_.PutSettingRow("environment", "TEST");
  // Without its table the query fails with an error other than "no row", the case that GetSetting
  // must not cache.
  f_.Exec("ALTER TABLE settings RENAME TO settings_away");
  EXPECT_EQ(repo().GetSetting(ctx_, "environment"), std::nullopt);
  f_.Exec("ALTER TABLE settings_away RENAME TO settings");
  // Had the failed read been cached as absent, this call would still return nothing although the
  // row is back.
  EXPECT_EQ(repo().GetSetting(ctx_, "environment"), "TEST");
}

TEST_F(RepoSettingsTest, AFailedSecretStoreReadIsNotCachedAsAbsent) {
  f_.secrets().FailReads(true);
  // Set goes straight to the store and past the Repo, so no cache entry is made that could hide
  // the failed read.
  ASSERT_TRUE(f_.secrets().Set(setting::kApiKey, "key-1")) << "reads fail, changes do not";
  EXPECT_EQ(repo().GetApiKey(ctx_), std::nullopt);
  f_.secrets().FailReads(false);
  EXPECT_EQ(repo().GetApiKey(ctx_), "key-1");
}

TEST_F(RepoSettingsTest, AFailedWriteLeavesTheRowAndTheCachedValue) {
  ASSERT_TRUE(repo().SetSetting(ctx_, "language", "de"));
  RefuseInsertsOf("language");
  EXPECT_FALSE(repo().SetSetting(ctx_, "language", "fr"));
  // The cached value shows that the effect of the failed transaction was dropped, and the row
  // below that its delete was undone.
  EXPECT_EQ(repo().GetSetting(ctx_, "language"), "de");
  EXPECT_EQ(f_.SettingRow("language"), "de");
}

TEST_F(RepoSettingsTest, WritingASettingClearsItsDirtyMark) {
  f_.PutSettingRow("showMap", "true", /*dirty=*/true);
  ASSERT_TRUE(repo().SetSetting(ctx_, "showMap", "false"));
  // The write replaces the whole row, so the mark goes with the old one.
  EXPECT_FALSE(f_.SettingDirty("showMap"));
}

TEST_F(RepoSettingsTest, AValueChangedDuringItsPushStaysDirty) {
  f_.PutSettingRow("language", "de", /*dirty=*/true);
  f_.PutSettingRow("showMap", "true", /*dirty=*/true);
  auto pushed = repo().GetDirtySettings(ctx_);
  ASSERT_TRUE(pushed);
  f_.PutSettingRow("language", "fr", /*dirty=*/true);  // edited while the push ran
  // The pushed list still says "de" while the row now says "fr", so that update matches nothing.
  // The row of showMap is unchanged and loses its mark.
  ASSERT_TRUE(repo().MarkSettingsClean(ctx_, *pushed));
  EXPECT_TRUE(f_.SettingDirty("language"));
  EXPECT_FALSE(f_.SettingDirty("showMap"));
}

TEST_F(RepoSettingsTest, SecretsLiveInTheStoreAndNeverInTheTableOrALog) {
  const std::string secret = "api-key-8f3a11";
  ASSERT_TRUE(repo().SetSetting(ctx_, setting::kApiKey, secret));
  EXPECT_EQ(f_.SettingRow(setting::kApiKey), std::nullopt);
  EXPECT_THAT(f_.secrets().Entries(), Contains(std::pair(std::string("apiKey"), secret)));
  EXPECT_EQ(repo().GetSetting(ctx_, setting::kApiKey), secret);
  // The new Repo starts without the old cache, so the value has to come from the secret store.
  EXPECT_EQ(f_.Restart().GetSetting(ctx_, setting::kApiKey), secret);
  auto all = repo().GetAllSettings(ctx_);
  ASSERT_TRUE(all);
  EXPECT_FALSE(HasKey(*all, setting::kApiKey));
  EXPECT_THAT(f_.AllLogText(), Not(HasSubstr(secret)));
  // Proves that the write did leave a log line; without it the check above would also pass on an
  // empty log.
  EXPECT_THAT(f_.log().Text(), HasSubstr("repo setSetting"));
}

TEST_F(RepoSettingsTest, APlainSecretRowMovesIntoTheStoreAtStart) {
  f_.PutSettingRow(setting::kApiKey, "old-key");
  // The plain row was put after the first start, so it takes a second one to move it.
  Repo& repo = f_.Restart();
  EXPECT_EQ(f_.SettingRow(setting::kApiKey), std::nullopt);
  EXPECT_THAT(f_.secrets().Entries(), Contains(std::pair(std::string("apiKey"), "old-key")));
  EXPECT_EQ(repo.GetApiKey(ctx_), "old-key");
}

TEST_F(RepoSettingsTest, APlainSecretRowThatCannotMoveIsStillReadAndNeverListed) {
  f_.PutSettingRow(setting::kMainKey, "bWFpbg==");
  // The store now refuses the copy, and MoveSecretRows must then skip the delete, or the only copy
  // of the key would be lost.
  f_.secrets().FailChanges(true);
  Repo& repo = f_.Restart();
  EXPECT_EQ(f_.SettingRow(setting::kMainKey), "bWFpbg==");
  EXPECT_THAT(f_.log().Text(), HasSubstr("secret store unavailable"));
  // The store has no entry for the key, so ReadSetting goes on to the plain row.
  EXPECT_EQ(repo.GetSetting(ctx_, setting::kMainKey), "bWFpbg==");
  auto all = repo.GetAllSettings(ctx_);
  ASSERT_TRUE(all);
  EXPECT_FALSE(HasKey(*all, setting::kMainKey));
}

TEST_F(RepoSettingsTest, StartWritesOnlyMissingDefaults) {
  EXPECT_EQ(f_.SettingRow("backupCamera"), "true");
  EXPECT_EQ(f_.SettingRow("backupVideos"), "true");
  EXPECT_EQ(f_.SettingRow("gridGrouping"), "month");
  EXPECT_EQ(f_.SettingRow("gridColumnCount"), "3");
  EXPECT_EQ(f_.SettingRow("installDate"), f_.clock().Now().Local().FormatRFC3339());
  // These values differ from the defaults, so a start that overwrote existing rows would show in
  // the checks below.
  f_.PutSettingRow("gridGrouping", "day");
  f_.PutSettingRow("installDate", "2020-05-01T10:00:00Z");
  f_.PutSettingRow("backupVideos", "false");
  f_.Restart();
  EXPECT_EQ(f_.SettingRow("gridGrouping"), "day");
  EXPECT_EQ(f_.SettingRow("installDate"), "2020-05-01T10:00:00Z");
  EXPECT_EQ(f_.SettingRow("backupVideos"), "false");
}

TEST(RepoStartTest, OnlyALibraryWithASettingsTableGetsItsStartStepsAndTheirFailures) {
  // A new library, before its first migration, has nothing to write to and stays quiet; a
  // settings table that refuses the writes still has each failure logged.
  for (const auto& [schema, want_errors] :
       std::vector<std::pair<std::string, int>>{{"", 0}, {"CREATE TABLE settings (key TEXT)", 6}}) {
    // Both schemas run through the same steps and differ only in the number of errors they should
    // log.
    SCOPED_TRACE(schema);
    testing::TempLibrary library;
    base::LogCapture log;
    base::FakeClock clock;
    Db db = library.Open(log.logger());
    if (!schema.empty()) {
      ASSERT_TRUE(db.ExecContext(base::Context::Background(), schema));
    }
    Repo repo(std::move(db), log.logger(), std::make_shared<testing::MemorySecretStore>(), clock);
    int errors = 0;
    for (const std::string& line : log.Lines())
      errors += line.find("level=ERROR") != std::string::npos;
    // Six errors are one for each of the five defaults and one for the read in MoveSecretRows, all
    // of which need more than the key column.
    EXPECT_EQ(errors, want_errors) << log.Text();
    // Both schemas end alike for a reader: the read fails and gives nothing, and the language
    // falls back to "en".
    EXPECT_EQ(repo.GetSetting(base::Context::Background(), "backupCamera"), std::nullopt);
    EXPECT_EQ(repo.GetLanguageFormat(), "en");
  }
}

TEST_F(RepoSettingsTest, BooleansAreTrueOnlyForTheExactText) {
  for (const auto& [text, want] : std::vector<std::pair<std::string, bool>>{
           {"true", true}, {"TRUE", false}, {"1", false}, {"yes", false}, {"", false}}) {
    // Written through SetSetting because GetSettingBool reads through the cache, which would hide
    // a row changed behind it after the first round.
    ASSERT_TRUE(repo().SetSetting(ctx_, "backupCamera", text));
    EXPECT_EQ(repo().GetSettingBool(ctx_, "backupCamera"), want) << text;
    EXPECT_EQ(repo().GetBoolSetting(ctx_, "backupCamera"), want) << text;
  }
  EXPECT_FALSE(repo().GetSettingBool(ctx_, "noSuchFlag"));
  ASSERT_TRUE(repo().SetSettingBool(ctx_, "backupVideos", false));
  EXPECT_EQ(f_.SettingRow("backupVideos"), "false");
}

TEST_F(RepoSettingsTest, GridColumnCountIsClampedOnReadAndWrite) {
  // "0" and "-3" parse and are raised to 1, and "12" is lowered to 6. "abc" and "4x" don't parse,
  // so they give the default 3, just as a missing row does.
  for (const auto& [stored, want] : std::vector<std::pair<std::optional<std::string>, int64_t>>{
           {"0", 1}, {"-3", 1}, {"12", 6}, {"abc", 3}, {"+4", 4}, {"4x", 3}, {std::nullopt, 3}}) {
    if (stored) {
      // The row may be changed behind the cache here, since GetSettingInt reads the table each
      // time.
      f_.PutSettingRow("gridColumnCount", *stored);
    } else {
      f_.Exec("DELETE FROM settings WHERE key = 'gridColumnCount'");
    }
    EXPECT_EQ(repo().GetGridColumnCount(ctx_), want) << stored.value_or("no row");
  }
  for (const auto& [set, want] :
       std::vector<std::pair<int64_t, std::string>>{{0, "1"}, {9, "6"}, {2, "2"}}) {
    ASSERT_TRUE(repo().SetGridColumnCount(ctx_, set));
    EXPECT_EQ(f_.SettingRow("gridColumnCount"), want) << set;
  }
  // SetSetting logs a trace line before it does anything else, so an unchanged number of lines
  // means that it was not reached.
  const size_t lines = f_.log().Lines().size();
  ASSERT_TRUE(repo().SetGridColumnCount(ctx_, 2));
  EXPECT_EQ(f_.log().Lines().size(), lines) << "the current value is not written again";
}

TEST_F(RepoSettingsTest, GridGroupingIsMonthUnlessExactlyDayOrWeek) {
  for (const auto& [stored, want] : std::vector<std::pair<std::string, std::string>>{
           {"day", "day"}, {"week", "week"}, {"Week", "month"}, {"", "month"}}) {
    ASSERT_TRUE(repo().SetSetting(ctx_, "gridGrouping", stored));
    EXPECT_EQ(repo().GetGridGrouping(ctx_), want) << stored;
  }
}

TEST_F(RepoSettingsTest, NumbersAndTimesThatDoNotParseReadAsAbsent) {
  f_.PutSettingRow("ratio", "1.5");
  f_.PutSettingRow("bad", "one");
  EXPECT_THAT(repo().GetSettingFloat(ctx_, "ratio"), Optional(1.5));
  EXPECT_EQ(repo().GetSettingFloat(ctx_, "bad"), std::nullopt);
  EXPECT_EQ(repo().GetSettingInt(ctx_, "bad"), std::nullopt);
  EXPECT_EQ(repo().GetVeryFirstQueryTime(ctx_), std::nullopt);
  // The arguments are seconds, nanoseconds and the offset in seconds: 22:13:20 UTC becomes
  // 23:13:20 at +01:00, and 120,000,000 ns becomes ".12".
  const base::Time time = base::Time::FromUnix(1'700'000'000, 120'000'000, 3600);
  ASSERT_TRUE(repo().SetVeryFirstQueryTime(ctx_, time));
  EXPECT_EQ(f_.SettingRow("veryFirstQueryTime"), "2023-11-14T23:13:20.12+01:00");
  // The time comes back equal, so neither the fraction nor the offset is lost in the stored text.
  EXPECT_THAT(repo().GetVeryFirstQueryTime(ctx_), Optional(time));
}

TEST_F(RepoSettingsTest, LanguageFormatIsReadFromTheTable) {
  // The start steps write no language, so this "en" is the fallback and not a stored row.
  EXPECT_EQ(repo().GetLanguageFormat(), "en");
  f_.PutSettingRow("language", "");
  EXPECT_EQ(repo().GetLanguageFormat(), "");
}

// One queued, one ignored and one uploaded medium.
class BackupModeTest : public RepoSettingsTest {
 protected:
  void SetUp() override {
    queued_ = f_.library().Insert(Medium{.state = kUploadStatePending});
    ignored_ = f_.library().Insert(Medium{.state = kUploadStateIgnored});
    uploaded_ = f_.library().Insert(Medium{.state = kUploadStateUploaded});
  }
  // Reads the states afresh from the library, in the order queued, ignored, uploaded; the expected
  // lists below follow that order.
  std::vector<int64_t> States() {
    return {f_.library().Stored(queued_).state, f_.library().Stored(ignored_).state,
            f_.library().Stored(uploaded_).state};
  }

  int64_t queued_ = 0, ignored_ = 0, uploaded_ = 0;
};

TEST_F(BackupModeTest, ModesMoveWaitingMediaBetweenIgnoredAndQueued) {
  EXPECT_EQ(repo().GetBackupMode(ctx_), "manual");
  ASSERT_TRUE(repo().SetBackupMode(ctx_, "manual"));
  // A missing row already counts as manual, so SetBackupMode returns before its transaction and
  // the media keep their states.
  EXPECT_EQ(f_.SettingRow("backupMode"), std::nullopt) << "the current mode is not written";
  EXPECT_EQ(States(), (std::vector<int64_t>{-5, -6, 1}));

  ASSERT_TRUE(repo().SetBackupMode(ctx_, "all"));
  EXPECT_EQ(f_.SettingRow("backupMode"), "all");
  // Only the ignored medium moves, from -6 to -5; the uploaded one is not waiting and keeps its 1.
  EXPECT_EQ(States(), (std::vector<int64_t>{-5, -5, 1}));

  ASSERT_TRUE(repo().SetBackupMode(ctx_, "manual"));
  EXPECT_EQ(repo().GetBackupMode(ctx_), "manual");
  // Both waiting media become ignored, also the one that began as ignored: the move does not
  // remember which was which.
  EXPECT_EQ(States(), (std::vector<int64_t>{-6, -6, 1}));
}

TEST_F(BackupModeTest, AFailedMoveKeepsTheOldMode) {
  // The trigger refuses the second statement of the transaction, after the mode's row has been
  // written, so only a rollback can remove that row again.
  f_.Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE OF state ON media BEGIN SELECT RAISE(ABORT, 'no'); "
      "END");
  EXPECT_FALSE(repo().SetBackupMode(ctx_, "all"));
  EXPECT_EQ(f_.SettingRow("backupMode"), std::nullopt);
  // The new mode must not have reached the cache either, or this would say "all".
  EXPECT_EQ(repo().GetBackupMode(ctx_), "manual");
  EXPECT_EQ(States(), (std::vector<int64_t>{-5, -6, 1}));
}

TEST_F(BackupModeTest, AFailedModeWriteIsNamed) {
  // Here the first statement fails, so the media are never touched and the error carries the
  // prefix.
  RefuseInsertsOf("backupMode");
  auto set = repo().SetBackupMode(ctx_, "all");
  ASSERT_FALSE(set);
  EXPECT_THAT(set.error().Message(), HasSubstr("error setting backup mode: "));
  EXPECT_EQ(States(), (std::vector<int64_t>{-5, -6, 1}));
}

TEST_F(RepoSettingsTest, ConstraintErrorsAreToldApartAlsoWhenWrapped) {
  ASSERT_TRUE(repo().AddSyncDirectory(ctx_, "/photos", true));
  auto again = repo().AddSyncDirectory(ctx_, "/photos", true);
  ASSERT_FALSE(again);
  EXPECT_TRUE(IsConstraintError(again.error()));
  // The %w keeps the first error as the cause, so the test for a constraint error still finds it
  // beneath the added text.
  EXPECT_TRUE(IsConstraintError(base::Errorf("adding folder: %w", again.error())));
  // A missing folder is an error too, but not one of a constraint.
  EXPECT_FALSE(IsConstraintError(repo().GetSyncDirectory(ctx_, 99).error()));
}

TEST_F(RepoSettingsTest, CachedSettingsStillReadAfterClose) {
  ASSERT_TRUE(repo().SetSetting(ctx_, "gridGrouping", "week"));
  ASSERT_TRUE(repo().Close());
  // Answered from the entry that SetSetting cached, without the closed database.
  EXPECT_EQ(repo().GetGridGrouping(ctx_), "week");
  auto write = repo().SetSetting(ctx_, "gridGrouping", "day");
  ASSERT_FALSE(write);
  // A write can't be served by the cache: it needs the database and reports that it is closed.
  EXPECT_TRUE(write.error().Is(ErrDatabaseClosed()));
}

}  // namespace
}  // namespace brendolax::db
