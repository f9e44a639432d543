/*
 * Runs the writes that settle a push against rows edited in different ways since the push was
 * built. The table test stores one medium, applies an edit, then settles with the values sent
 * before that edit and checks the row count and the stored columns. A second test covers a
 * conflict that the local edit won.
 */
#include "core/db/queries/media_push_queries.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/db/queries/testing/media_library.h"

namespace brendolax::db::media_push_test {
namespace {

using testing::MediaLibrary;

const base::Context kCtx = base::Context::Background();
const Bytes kMeta = {0x12, 0x05, 'a', '.', 'j', 'p', 'g'};

// A dirty medium as a push sent it.
Medium Sent() {
  return Medium{.id = 1,
                .remote_id = "r1",
                .meta_data = kMeta,
                .state = 1,
                .version = 4,
                .liked = 1,
                .hidden = 0,
                .dirty = 1};
}

PushedMediumValues ValuesOf(const Medium& m) {
  // Positional, in the field order of PushedMediumValues: version comes first here, whereas Medium
  // has state before it.
  return {m.version, m.liked, m.hidden, m.state, m.meta_data};
}

// A row the push worked from takes the service's next version; only an unchanged one
// turns clean, and only an unchanged one takes the service's values.
TEST(MediaPushQueries, SettleOnlyRowsThatStillHoldWhatWasSent) {
  struct Case {
    const char* name;
    std::function<void(Medium&)> edit_meanwhile;
    int64_t pushed;  // rows MarkMediaPushed gives the next version
    bool clean;
    int64_t taken;  // rows TakeServiceMedium overwrites
  };
  // Every sent column gets a row that differs in it. The last row was clean beforehand, so its
  // `clean` is false and its dirty value is expected to stay 0.
  const Case cases[] = {
      {"unchanged", [](Medium&) {}, 1, true, 1},
      {"another version", [](Medium& m) { m.liked = 0, m.version = 5; }, 0, false, 0},
      {"hidden edited", [](Medium& m) { m.hidden = 1; }, 1, false, 0},
      {"state edited", [](Medium& m) { m.state = 2; }, 1, false, 0},
      {"record rewritten (labels, time, place)", [](Medium& m) { m.meta_data = Bytes{1}; }, 1,
       false, 0},
      {"record removed", [](Medium& m) { m.meta_data.reset(); }, 1, false, 0},
      {"already clean", [](Medium& m) { m.dirty = 0; }, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MediaLibrary lib;
    Medium stored = Sent();
    c.edit_meanwhile(stored);
    lib.Insert(stored);

    EXPECT_EQ(lib.q().MarkMediaPushed(kCtx, 1, ValuesOf(Sent()), false).value(), c.pushed);
    EXPECT_EQ(lib.Stored(1).dirty, c.clean ? 0 : stored.dirty);
    // Matching rows go from 4 to 5, even with an edited flag; the row edited to version 5 stays at
    // 5.
    EXPECT_EQ(lib.Stored(1).version, stored.version + c.pushed);
    EXPECT_EQ(lib.Stored(1).liked, stored.liked);

    const ServiceMediumValues service{
        .meta_data = Bytes{9}, .state = 2, .version = 7, .liked = 0, .hidden = 1, .dirty = 0};
    // TakeServiceMedium needs a library of its own: MarkMediaPushed has already raised the first
    // row to version 5, which would no longer match the 4 sent.
    Medium fresh = Sent();
    c.edit_meanwhile(fresh);
    const MediaLibrary other;
    other.Insert(fresh);
    EXPECT_EQ(other.q().TakeServiceMedium(kCtx, service, 1, ValuesOf(Sent())).value(), c.taken);
    EXPECT_EQ(other.Stored(1).version, c.taken ? 7 : fresh.version);
  }
}

TEST(MediaPushQueries, ALocalWinTakesTheServicesVersionAndStaysDirty) {
  const MediaLibrary lib;
  lib.Insert(Sent());
  const base::Time u = base::Time::FromUnix(1'800'000'000);
  ASSERT_TRUE(lib.q().KeepPushedEdit(kCtx, {.version = 9, .updated_at = u, .id = 1}));
  const Medium row = lib.Stored(1);
  EXPECT_EQ(row.version, 9);
  EXPECT_EQ(row.updated_at, u);
  EXPECT_EQ(row.dirty, 1);
  EXPECT_EQ(row.liked, 1);
  EXPECT_EQ(row.meta_data, kMeta);
}

}  // namespace
}  // namespace brendolax::db::media_push_test
