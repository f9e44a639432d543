/*
 * Checks a folder rescan from the host's serialized page to the library rows and the committed
 * cursor, and then MediaSources, which switches a source on or off and rescans it. The fake hosts
 * answer what a test put in scan and commit and record what they were asked. Rows are looked up in
 * a real library, where SQL triggers refuse chosen writes to make a step fail midway. The
 * MediaSources tests build on the rescan fixture, so their rescans go through the same fake host.
 */
#include "core/intake/folder_rescan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "core/intake/media_sources.h"
#include "core/intake/testing/fake_background_runs.h"
#include "core/intake/testing/intake_fixture.h"
#include "core/intake/testing/media_pages.h"
#include "platform.pb.h"

namespace brendolax::intake {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const base::Context& kRescanCtx = base::Context::Background();

// A host whose rescan answers the bytes the test sets.
class PageHost : public platform::testing::FakeHost {
 public:
  explicit PageHost(std::string dir) : platform::testing::FakeHost(std::move(dir)) {}
  base::Result<std::string> scan = std::string();
  // Folders asked for, in order. An empty list proves that a rescan ended before it reached the
  // host.
  std::vector<std::string> scanned;
  base::Result<std::string> RescanFolder(const std::string& folder) override {
    scanned.push_back(folder);
    return scan;
  }
};

// The same host with the desktop's commit step.
class CommittingHost final : public PageHost, public platform::FolderRescanCommitter {
 public:
  using PageHost::PageHost;
  base::Result<> commit = base::Ok();
  std::vector<std::string> commits;  // "<folder> <cursor>"
  base::Result<> CommitFolderRescan(const std::string& folder, const std::string& cursor) override {
    // Recorded before the result is returned, so a commit that fails is counted as well; the
    // "commit" case below relies on this and expects 1.
    commits.push_back(folder + " " + cursor);
    return commit;
  }
};

// Cancels its context when the hub hears of the n-th new medium.
class CancelAfter final : public app::testing::RecordingGridObserver {
 public:
  CancelAfter(int n, base::CancelFunc cancel, app::testing::CallLog& log)
      : RecordingGridObserver("cancel", log), left_(n), cancel_(std::move(cancel)) {}
  void MediaAdded(const app::SharedMediaItem&) override {
    // The countdown runs on below zero, so cancel_ is called once, at exactly the n-th medium,
    // however many more are announced.
    if (--left_ == 0) cancel_();
  }

 private:
  int left_;
  base::CancelFunc cancel_;
};

// Holds one library, one committing host and the rescan between them. The platform name is a
// parameter so that a derived fixture can run the same setup as a phone.
class FolderRescanTest : public ::testing::Test {
 protected:
  explicit FolderRescanTest(std::string platform = "cli") : f_(std::move(platform)) {
    f_.SetSetting("backupMode", "all");
    f_.SetSetting("backupCamera", "true");
  }
  void SetPage(const std::vector<std::string>& uris, const std::string& cursor = "2026-01-02") {
    // The page's count is set to the number of items, and the page is serialized because
    // RescanFolder hands over bytes that the rescan decodes itself.
    host_.scan =
        testing::MediaPage(uris, cursor, static_cast<int64_t>(uris.size())).SerializeAsString();
  }
  bool Stored(const std::string& reference) {
    return f_.repo().FindMediaByLocalReference(kRescanCtx, reference).has_value();
  }

  testing::IntakeFixture f_;
  CommittingHost host_{"/tmp"};
  // Keeps references to host_ and to the intake inside f_, so it has to be declared after both.
  FolderRescan rescan_{host_, f_.intake()};
};

TEST_F(FolderRescanTest, EveryItemGoesInAndThenTheCursorIsCommitted) {
  SetPage({"/p/a.jpg", "/p/b.jpg"});
  ASSERT_TRUE(rescan_.Rescan(kRescanCtx, "/p"));
  EXPECT_TRUE(Stored("/p/a.jpg"));
  EXPECT_TRUE(Stored("/p/b.jpg"));
  EXPECT_THAT(host_.commits, ElementsAre("/p 2026-01-02"));

  // A host without the commit step scans and stores no time.
  PageHost plain("/tmp");
  // PageHost is no FolderRescanCommitter, so the cast in TakeIn gives null and the rescan succeeds
  // without a commit.
  plain.scan = testing::MediaPage({"/q/c.jpg"}, "2026-01-03", 1).SerializeAsString();
  ASSERT_TRUE(FolderRescan(plain, f_.intake()).Rescan(kRescanCtx, "/q"));
  EXPECT_TRUE(Stored("/q/c.jpg"));
  EXPECT_THAT(plain.scanned, ElementsAre("/q"));
}

TEST_F(FolderRescanTest, ACancelledRescanKeepsWhatWentInAndCommitsNothing) {
  // New media are announced once their transaction committed: a page longer
  // than one transaction is cancelled at an announcement, and the rescan stops
  // before its next transaction.
  constexpr int kItems = 1200;
  SetPage(testing::Uris("/p/", kItems));
  base::CancellableContext ctx = base::WithCancel(kRescanCtx);
  // Cancels at the second announcement, while the page still has items for later transactions.
  f_.hub().RegisterGridObserver(std::make_shared<CancelAfter>(2, ctx.cancel, f_.calls()));
  auto cancelled = rescan_.Rescan(ctx.ctx, "/p");
  ASSERT_FALSE(cancelled);
  // An ended context comes back as it is, without the "import item" text that a failing item gets,
  // so callers can still recognise it.
  EXPECT_TRUE(cancelled.error().Is(base::ErrCanceled()));
  const int64_t stored = f_.library().Count("SELECT COUNT(*) FROM media");
  // How many rows went in depends on the size of the intake's transactions, so only bounds are
  // checked: at least the 2 announced, fewer than the 1200 offered.
  EXPECT_GE(stored, 2);
  EXPECT_LT(stored, kItems);
  // Items go in by page order and the names count from 0, so the row count gives the border. With
  // 500 rows, /p/499 would be the last one in and /p/500 the first one missing.
  EXPECT_TRUE(Stored("/p/" + std::to_string(stored - 1)));  // the ones before went in
  EXPECT_FALSE(Stored("/p/" + std::to_string(stored)));
  EXPECT_THAT(host_.commits, IsEmpty());

  // An ended context asks the host for nothing.
  host_.scanned.clear();
  // The same cancelled context is used again; Rescan checks it before it calls the host.
  EXPECT_FALSE(rescan_.Rescan(ctx.ctx, "/p"));
  EXPECT_THAT(host_.scanned, IsEmpty());
}

// The cases follow the order of the steps and share one library, so what one arranges lasts into
// the next. The trigger of the "import" case stays in place, but it refuses /p/bad alone and lets
// the "commit" case's item in.
TEST_F(FolderRescanTest, EachFailingStepSaysWhichAndCommitsNothingBeforeIt) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string error;
    size_t commits;
  };
  const Case cases[] = {
      {"scan", [&] { host_.scan = base::Error("unmounted"); }, "scan folder \"/p\": unmounted", 0},
      {"decode", [&] { host_.scan = std::string("\xff\xff\xff"); }, "decode scan for folder \"/p\"",
       0},
      {"import",
       [&] {
         f_.library().Exec(
             "CREATE TRIGGER refuse BEFORE INSERT ON media WHEN NEW.local_reference = '/p/bad' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
         // The bad item is in the middle so that both sides can be checked. One item went in
         // before it, so taken is 1 and items(1) puts /p/bad into the message.
         SetPage({"/p/good", "/p/bad", "/p/after"});
       },
       "import item \"/p/bad\" from folder \"/p\"", 0},
      {"commit",
       [&] {
         SetPage({"/p/c.jpg"});
         host_.commit = base::Error("disk full");
       },
       "commit scan for folder \"/p\": disk full", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what an earlier case recorded, so that the count below belongs to this case.
    host_.commits.clear();
    c.arrange();
    auto result = rescan_.Rescan(kRescanCtx, "/p");
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().Message(), HasSubstr(c.error));
    EXPECT_EQ(host_.commits.size(), c.commits);
  }
  // The items before the failing one stay; the ones after it never came in.
  EXPECT_TRUE(Stored("/p/good"));
  EXPECT_FALSE(Stored("/p/after"));
}

// The trigger looks up the bad item's id at the moment a cover is set. While that row does not
// exist the lookup gives NULL, the condition does not hold, and album A gets its cover. For album
// B the row is already written in the open transaction, so the update is refused.
TEST_F(FolderRescanTest, AnItemFailingAfterItsRowWasWrittenLeavesNothingOfItself) {
  // The second item's row goes in, its new album is made and takes it in, then
  // the album's cover is refused: the row, the album and the membership go with
  // it; the first item, on the same transaction, stays with its album.
  f_.library().Exec(
      "CREATE TRIGGER refuse_cover BEFORE UPDATE OF cover_media_id ON collection WHEN "
      "NEW.cover_media_id = (SELECT id FROM media WHERE local_reference = '/p/B/bad.jpg') "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  ::platform::LocalMediaItems page;
  // Albums A, B, A: the first item completes an album, the second fails on a new one, and the
  // third would join the existing album if the rescan went on.
  for (const auto& [uri, album] : {std::pair{"/p/A/good.jpg", "A"}, std::pair{"/p/B/bad.jpg", "B"},
                                   std::pair{"/p/A/after.jpg", "A"}}) {
    ::platform::LocalMediaItemData* item = page.add_items();
    item->set_uri(uri);
    item->set_name(std::filesystem::path(uri).filename());
    item->set_timestamp("2024-05-01T10:00:00Z");
    item->add_collections(album);
  }
  page.set_next_cursor("2026-01-02");
  host_.scan = page.SerializeAsString();

  auto failed = rescan_.Rescan(kRescanCtx, "/p");
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().Message(),
              HasSubstr("import item \"/p/B/bad.jpg\" from folder \"/p\""));
  // The trigger's own message has to survive the wrapping, not just the name of the item.
  EXPECT_THAT(failed.error().Message(), HasSubstr("refused"));
  EXPECT_TRUE(Stored("/p/A/good.jpg"));
  EXPECT_FALSE(Stored("/p/B/bad.jpg"));
  EXPECT_FALSE(Stored("/p/A/after.jpg"));  // the rescan ends at the failure
  // The cover shows that the first item's last step was kept, not only its row.
  EXPECT_EQ(f_.library().Count("SELECT COUNT(*) FROM collection WHERE name = 'A' AND "
                               "cover_media_id IS NOT NULL"),
            1);
  EXPECT_EQ(f_.library().Count("SELECT COUNT(*) FROM collection WHERE name = 'B'"), 0);
  // No row without its membership, no membership without its row.
  EXPECT_EQ(f_.library().Count("SELECT COUNT(*) FROM media WHERE id NOT IN "
                               "(SELECT media_id FROM collection_media)"),
            0);
  EXPECT_EQ(f_.library().Count("SELECT COUNT(*) FROM collection_media WHERE media_id NOT IN "
                               "(SELECT id FROM media)"),
            0);
  EXPECT_THAT(host_.commits, IsEmpty());
  EXPECT_EQ(f_.calls().Take().size(), 1u);  // only the first item was announced
}

// Adds the source switch on top of the rescan, as an Android host with two buckets. The base
// fixture is complete before the members here are built, so sources_ can refer to its rescan_ and
// f_.
class MediaSourcesTest : public FolderRescanTest {
 protected:
  MediaSourcesTest() : FolderRescanTest("android") {
    f_.android().SetBuckets("Camera|||Downloads");
  }
  // Inserts the row directly, without the intake, so that a test can choose its state and bucket.
  int64_t Medium(const std::string& reference, const std::string& bucket, int64_t state) {
    return f_.library().library().Insert(
        db::Medium{.local_reference = reference, .state = state, .local_bucket = bucket});
  }
  // Reads the allowed buckets, as the next intake would, and says whether the
  // host was asked again for them.
  bool BucketsRecomputed() {
    const int before = f_.android().bucket_reads();
    EXPECT_TRUE(f_.buckets().Get());
    return f_.android().bucket_reads() > before;
  }
  db::SyncFolder Folder(int64_t id) { return f_.repo().GetSyncDirectory(kRescanCtx, id).value(); }

  testing::FakeBackgroundRuns runs_;
  SyncStateReport report_{f_.shared_repo(), [] { return std::nullopt; }, f_.hub(), f_.screens(),
                          f_.log().logger()};
  MediaSources sources_{f_.shared_repo(), f_.buckets(), rescan_, runs_, report_, f_.log().logger()};
};

// Only rows of the switched-off bucket in states -5 and -6 go, which makes the logged count 2. The
// Camera row in state 1 stays, and so does the Downloads row in state -5, because its bucket
// differs.
TEST_F(MediaSourcesTest, SwitchedOffASourceLosesOnlyItsMediaNotOnTheService) {
  const int64_t camera = f_.repo().AddSyncDirectory(kRescanCtx, "Camera", true)->id;
  ASSERT_TRUE(BucketsRecomputed());
  Medium("/c/queued", "Camera", -5);
  Medium("/c/ignored", "Camera", -6);
  Medium("/c/uploaded", "Camera", 1);
  Medium("/d/queued", "Downloads", -5);

  ASSERT_TRUE(sources_.SetEnabled(kRescanCtx, camera, false));
  EXPECT_FALSE(Folder(camera).enabled);
  EXPECT_FALSE(Stored("/c/queued"));
  EXPECT_FALSE(Stored("/c/ignored"));
  EXPECT_TRUE(Stored("/c/uploaded"));
  EXPECT_TRUE(Stored("/d/queued"));
  EXPECT_EQ(f_.log()
                .Find("deleted not imported video due to disabled directory setting: Camera")
                ->Attr("cnt"),
            "2");
  // The order matters here: the sync is stopped before the grid is reloaded.
  EXPECT_THAT(runs_.Take(), ElementsAre("StopSync", "ReloadGrid"));
  EXPECT_TRUE(BucketsRecomputed());

  // A watched directory's media carry their own folders as buckets: nothing
  // matches, nothing goes.
  const int64_t watched = f_.repo().AddSyncDirectory(kRescanCtx, "/home/me/Pictures", true)->id;
  // The bucket is "Trip" while the source is the full path "/home/me/Pictures", so the comparison
  // finds 0 rows.
  Medium("/home/me/Pictures/Trip/x.jpg", "Trip", -5);
  ASSERT_TRUE(sources_.SetEnabled(kRescanCtx, watched, false));
  EXPECT_EQ(f_.log()
                .Find("deleted not imported video due to disabled directory setting: "
                      "/home/me/Pictures")
                ->Attr("cnt"),
            "0");
  EXPECT_TRUE(Stored("/home/me/Pictures/Trip/x.jpg"));
}

TEST_F(MediaSourcesTest, SwitchedOnASourceIsRescannedAndAFailedRescanKeepsTheSwitch) {
  const int64_t camera = f_.repo().AddSyncDirectory(kRescanCtx, "Camera", false)->id;
  SetPage({"/c/new.jpg"});
  ASSERT_TRUE(sources_.SetEnabled(kRescanCtx, camera, true));
  // The source's stored name is what the host is asked to scan.
  EXPECT_THAT(host_.scanned, ElementsAre("Camera"));
  EXPECT_TRUE(Stored("/c/new.jpg"));
  EXPECT_THAT(runs_.Take(), ElementsAre("ReloadGrid"));

  ASSERT_TRUE(sources_.SetEnabled(kRescanCtx, camera, false));
  // Drops the runs recorded by switching off, so that the last check sees only those of the failed
  // attempt.
  runs_.Take();
  // Fills the remembered buckets again; without this the check after the failure would prove
  // nothing.
  ASSERT_TRUE(BucketsRecomputed());
  host_.scan = base::Error("no permission");
  auto failed = sources_.SetEnabled(kRescanCtx, camera, true);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().Message(), HasSubstr("scan folder \"Camera\": no permission"));
  // The switch is stored although the rescan failed, and the buckets are read anew, so the next
  // intake works with the source switched on.
  EXPECT_TRUE(Folder(camera).enabled);
  EXPECT_TRUE(BucketsRecomputed());
  EXPECT_THAT(runs_.Take(), IsEmpty());  // no refresh after a failed rescan
}

TEST_F(MediaSourcesTest, AnUnknownSourceIsLoggedAndChangesNothing) {
  // No source was added in this test, so the id 42 has no row. The error passes through as
  // ErrNoRows, before any scan or refresh.
  auto missing = sources_.SetEnabled(kRescanCtx, 42, true);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(db::ErrNoRows()));
  EXPECT_TRUE(f_.log().Has(base::kLevelError, "Error trying to get dir"));
  EXPECT_THAT(host_.scanned, IsEmpty());
  EXPECT_THAT(runs_.Take(), IsEmpty());
}

}  // namespace
}  // namespace brendolax::intake
