// The timeline's media counted per hour of capture: the counts the writes keep against a
// count of the media after every kind of write, and the sections summed from them against
// the sections tallied from every medium.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/db/repo/grid_source.h"
#include "core/db/repo/grid_statements.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/db/sql/grid_sections.h"
#include "core/db/sql/sqlite_time.h"
#include "core/db/sql/testing/pinned_zone.h"
#include "core/db/sql/timeline_hour.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {
namespace {

const bool kZonePinned = testing::PinZone();

const base::Context& Ctx() {
  static const base::Context ctx = base::Context::Background();
  return ctx;
}

base::Time Utc(int y, int mo, int d, int h, int mi = 0) {
  return base::Time::FromCivil(y, mo, d, h, mi, 0, 0, 0);
}

// One write of a table of them, and the texts of a sort key and an id in its statement.
struct Write {
  const char* name;
  std::string sql;
};
std::string KeyText(base::Time t, int64_t id) {
  return std::to_string(utils::CalculateOrder(t, id));
}
std::string IdText(int64_t id) { return std::to_string(id); }

class TimelineLibrary {
 public:
  int64_t Add(std::optional<base::Time> ts) {
    Medium m;
    m.id = ++last_id_;
    m.ts = ts;
    m.sort_order = ts ? utils::CalculateOrder(*ts, m.id) : m.id;
    m.file_name = "IMG_" + std::to_string(m.id) + ".jpg";
    m.state = 1;
    return f_.library().Insert(m);
  }

  // One text a row, "hour media newest", as the writes kept them and as a count of the
  // media gives them.
  std::vector<std::string> Kept() const {
    return Lines("SELECT hour, media, newest FROM timeline_hours ORDER BY hour");
  }
  std::vector<std::string> Counted() const {
    return Lines(
        "SELECT hour, COUNT(*), IIF(hour IN (" + std::string(kUndatedHourSql) + ", " +
        std::string(kStrayHourSql) + "), 0, MAX(sort_order)) FROM (SELECT " +
        TimelineHourSql("ts", "sort_order") +
        " AS hour, sort_order FROM media WHERE state <= 1 AND hidden = 0 AND NOT from_share) "
        "GROUP BY 1 ORDER BY 1");
  }
  void ExpectKeptAndSummedAsCounted() {
    EXPECT_EQ(Kept(), Counted());
    for (const char* grouping : {"day", "week", "month"}) {
      EXPECT_EQ(Summed(grouping), Scanned(grouping)) << grouping;
    }
  }

  // The sections as the tally of every medium gives them: count and anchor second, one
  // text each.
  std::vector<std::string> Scanned(std::string_view grouping) const {
    const GridSource source =
        GridSourceQueryColumns({}, kGridStructureColumns, base::Time()).value();
    std::optional<Bytes> tallied;
    EXPECT_TRUE(f_.db()
                    .QueryRowContext(Ctx(), GridStructureStatement(
                                                source.sql, "'" + std::string(grouping) + "'"))
                    .Scan(tallied));
    std::vector<std::string> out;
    if (!tallied) return out;
    const std::vector<GridSection> sections =
        DecodeGridSections(
            std::string_view(reinterpret_cast<const char*>(tallied->data()), tallied->size()))
            .value();
    for (const GridSection& s : sections) {
      const int64_t anchor = s.anchor ? ParseSqliteTime(*s.anchor).value().Unix() : 0;
      out.push_back(std::to_string(s.count) + " " + std::to_string(anchor));
    }
    return out;
  }
  // The same from the repository, which sums the timeline's hours.
  std::vector<std::string> Summed(std::string_view grouping) {
    std::vector<std::string> out;
    const auto rows = f_.repo().GetGridStructure(Ctx(), {}, GridGrouping(grouping)).value();
    for (size_t i = 0; i < rows.size(); ++i) {
      const int64_t next = i + 1 < rows.size() ? rows[i + 1].index : rows[i].total_count;
      const int64_t anchor = rows[i].timestamp.IsZero() ? 0 : rows[i].timestamp.Unix();
      out.push_back(std::to_string(next - rows[i].index - 1) + " " + std::to_string(anchor));
    }
    return out;
  }

  std::vector<std::string> Lines(std::string_view sql) const {
    std::vector<std::string> out;
    Rows rows = f_.db().QueryContext(Ctx(), sql).value();
    while (rows.Next().value()) {
      int64_t a = 0, b = 0, c = 0;
      EXPECT_TRUE(rows.Scan(a, b, c));
      out.push_back(std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    return out;
  }

  testing::RepoFixture f_;
  int64_t last_id_ = 0;
};

class TimelineHoursTest : public ::testing::Test, public TimelineLibrary {};

// Every kind of write the library makes to the columns the timeline depends on, in turn:
// after each, the kept hours are a count of the media and the sections summed from them
// are the sections of the whole scan.
TEST_F(TimelineHoursTest, KeptHoursFollowEveryWrite) {
  // Two in one hour, one in the next, one across the local midnight (UTC+9: 15:00 UTC).
  const int64_t early = Add(Utc(2024, 3, 5, 14, 10));
  const int64_t late = Add(Utc(2024, 3, 5, 14, 50));
  const int64_t next = Add(Utc(2024, 3, 5, 15, 5));
  const int64_t month_end = Add(Utc(2024, 3, 31, 16));
  Add(std::nullopt);
  const Write writes[] = {
      {"hide the newest of an hour", "UPDATE media SET hidden = 1 WHERE id = " + IdText(late)},
      {"show it again", "UPDATE media SET hidden = 0 WHERE id = " + IdText(late)},
      {"trash the oldest", "UPDATE media SET state = 2 WHERE id = " + IdText(early)},
      {"restore it", "UPDATE media SET state = 1 WHERE id = " + IdText(early)},
      {"receive it through a share", "UPDATE media SET from_share = 1 WHERE id = " + IdText(next)},
      {"own it again", "UPDATE media SET from_share = 0 WHERE id = " + IdText(next)},
      {"move the newest to another month",
       "UPDATE media SET ts = '2024-04-02 03:00:00+00:00', sort_order = " +
           KeyText(Utc(2024, 4, 2, 3), late) + " WHERE id = " + IdText(late)},
      {"a time without its key yet",
       "UPDATE media SET ts = '2024-03-05 14:20:00+00:00', sort_order = 0 WHERE id = " +
           IdText(month_end)},
      {"then its key",
       "UPDATE media SET sort_order = " + KeyText(Utc(2024, 3, 5, 14, 20), month_end) +
           " WHERE id = " + IdText(month_end)},
      {"a damaged time", "UPDATE media SET ts = 'not a time' WHERE id = " + IdText(early)},
      {"an update that changes nothing the grid reads",
       "UPDATE media SET liked = 1, file_name = 'x.jpg' WHERE id = " + IdText(next)},
      {"delete the newest of an hour", "DELETE FROM media WHERE id = " + IdText(month_end)},
      {"delete an hour's last medium", "DELETE FROM media WHERE id = " + IdText(next)},
      {"delete the undated", "DELETE FROM media WHERE ts IS NULL OR ts = 'not a time'"},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.name);
    f_.Exec(write.sql);
    ExpectKeptAndSummedAsCounted();
  }
  EXPECT_EQ(Kept().size(), 1u);
}

// The program's inserts store each medium once with its sort key, which holds the new
// id: each is counted once, in its hour, with the hour's newest key.
TEST_F(TimelineHoursTest, InsertsOfTheProgramCountEachMediumInItsHour) {
  const base::Time at = Utc(2024, 3, 5, 14, 10);
  const Medium a =
      f_.repo()
          .InsertNotImported(
              Ctx(), {.local_reference = "/p/a.jpg", .file_name = "a.jpg", .ts = at, .state = 1})
          .value();
  const Medium b = f_.repo()
                       .AddUpload(Ctx(), {.local_reference = "/p/b.jpg",
                                          .file_name = "b.jpg",
                                          .ts = at.Add(base::minutes(5))})
                       .value();
  const base::Time newest = at.Add(base::minutes(40));
  const Medium c =
      f_.repo()
          .InsertRemoteMedia(Ctx(), {.remote_id = "7", .file_name = "c.jpg", .ts = newest})
          .value();
  ASSERT_TRUE(f_.repo().InsertNotImported(
      Ctx(), {.local_reference = "/p/d.jpg", .file_name = "d.jpg", .state = 1}));
  for (const Medium& m : {a, b, c}) {
    EXPECT_EQ(m.sort_order, utils::CalculateOrder(*m.ts, m.id)) << m.file_name;
  }
  EXPECT_EQ(Kept(), (std::vector<std::string>{
                        std::to_string(kUndatedHour) + " 1 0",
                        std::to_string(at.Unix() / 3600) + " 3 " + std::to_string(c.sort_order)}));
  ExpectKeptAndSummedAsCounted();
}

// A pulled update writes the columns the timeline reads in a statement of their own, and
// only when one of them changed: the counts follow every kind of change it brings.
TEST_F(TimelineHoursTest, PulledUpdatesKeepTheCounts) {
  const base::Time at = Utc(2024, 3, 5, 14, 10);
  const auto pulled = [&](const char* remote_id, base::Time ts) {
    return RemoteMedium{.remote_id = remote_id, .file_name = "p.jpg", .ts = ts, .version = 1};
  };
  const int64_t a = f_.repo().InsertRemoteMedia(Ctx(), pulled("1", at)).value().id;
  ASSERT_TRUE(f_.repo().InsertRemoteMedia(Ctx(), pulled("2", at.Add(base::minutes(20)))));
  RemoteMedium medium = pulled("1", at);
  const struct {
    const char* name;
    std::function<void(RemoteMedium&)> change;
  } updates[] = {
      {"a new version only", [](RemoteMedium& m) { m.version = 2; }},
      {"to the next day", [](RemoteMedium& m) { m.ts = m.ts->Add(base::hours(24)); }},
      {"trashed", [](RemoteMedium& m) { m.state = kUploadStateTrashed; }},
      {"restored", [](RemoteMedium& m) { m.state = kUploadStateUploaded; }},
      {"hidden", [](RemoteMedium& m) { m.hidden = true; }},
      {"shown", [](RemoteMedium& m) { m.hidden = false; }},
      {"back to its hour", [&](RemoteMedium& m) { m.ts = at.Add(base::minutes(30)); }},
      {"without capture time", [](RemoteMedium& m) { m.ts = base::Time(); }},
  };
  for (const auto& update : updates) {
    SCOPED_TRACE(update.name);
    update.change(medium);
    ASSERT_TRUE(f_.repo().SetRemoteMediaInfo(Ctx(), medium, a));
    ExpectKeptAndSummedAsCounted();
  }
}

// Another client (the sqlite3 shell, a repair tool) writes media without any of the
// program's functions: its writes run the same triggers and keep the same counts.
TEST_F(TimelineHoursTest, WritesOfAPlainSqliteClientKeepTheCounts) {
  const int64_t early = Add(Utc(2024, 3, 5, 14, 10));
  const int64_t late = Add(Utc(2024, 3, 5, 14, 50));
  const int64_t next_day = Add(Utc(2024, 3, 6, 9));
  Add(std::nullopt);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(f_.library().path().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> client(raw, &sqlite3_close);
  const Write writes[] = {
      {"insert a dated medium with its key",
       "INSERT INTO media (id, ts, sort_order, type, state) VALUES (100, "
       "'2024-03-07 10:00:00.999+02:00', " +
           KeyText(Utc(2024, 3, 7, 8), 100) + ", 0, 1)"},
      {"insert one without its key", "INSERT INTO media (id, ts, type, state) VALUES (101, '" +
                                         FormatSqliteTime(Utc(2024, 3, 5, 14, 30)) + "', 0, 1)"},
      {"give it its key", "UPDATE media SET sort_order = " + KeyText(Utc(2024, 3, 5, 14, 30), 101) +
                              " WHERE id = 101"},
      {"insert an undated one", "INSERT INTO media (id, type, state) VALUES (102, 0, 1)"},
      {"move one to another day", "UPDATE media SET ts = '" + FormatSqliteTime(Utc(2024, 3, 8, 1)) +
                                      "', sort_order = " + KeyText(Utc(2024, 3, 8, 1), late) +
                                      " WHERE id = " + IdText(late)},
      {"hide one", "UPDATE media SET hidden = 1 WHERE id = " + IdText(early)},
      {"trash one", "UPDATE media SET state = -5 WHERE id = " + IdText(next_day)},
      {"delete the newest of an hour", "DELETE FROM media WHERE id = 101"},
      {"delete the undated", "DELETE FROM media WHERE ts IS NULL"},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.name);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(client.get(), write.sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    ExpectKeptAndSummedAsCounted();
  }
}

// A medium whose sort key is not of its capture time lies outside its hour's keys: the
// sections then come from the scan of every medium, as the grid's pages find it.
TEST_F(TimelineHoursTest, ASortKeyOfAnotherTimeFallsBackToTheScan) {
  Add(Utc(2024, 3, 5, 14));
  const int64_t stray = Add(Utc(2024, 3, 6, 14));
  f_.Exec("UPDATE media SET sort_order = " +
          std::to_string(utils::CalculateOrder(Utc(2020, 1, 1, 0), stray)) +
          " WHERE id = " + std::to_string(stray));
  ExpectKeptAndSummedAsCounted();
  EXPECT_EQ(Summed("day"),
            (std::vector<std::string>{"1 " + std::to_string(Utc(2024, 3, 6, 14).Unix()),
                                      "1 " + std::to_string(Utc(2024, 3, 5, 14).Unix())}));
}

// In a zone half an hour off whole hours every local midnight cuts an hour in two: its
// media are read one by one. 0 when the sections are those of the scan.
int SectionsInAHalfHourZone() {
  setenv("TZ", "XIST-5:30", 1);
  tzset();
  TimelineLibrary t;
  // Local midnight of 6 March is 18:30 UTC on the 5th.
  for (const base::Time ts : {Utc(2024, 3, 5, 18, 10), Utc(2024, 3, 5, 18, 40),
                              Utc(2024, 3, 5, 18, 50), Utc(2024, 3, 5, 17, 0)}) {
    t.Add(ts);
  }
  const std::vector<std::string> days = {"2 " + std::to_string(Utc(2024, 3, 5, 18, 50).Unix()),
                                         "2 " + std::to_string(Utc(2024, 3, 5, 18, 10).Unix())};
  if (t.Summed("day") != days || t.Scanned("day") != days) return 1;
  return t.Summed("month") == t.Scanned("month") ? 0 : 2;
}

// The zone is set in a process of its own, before its first grid read.
TEST(TimelineHoursZoneTest, HoursCutByAHalfHourZoneAreReadMediumByMedium) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(SectionsInAHalfHourZone()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brendolax::db
