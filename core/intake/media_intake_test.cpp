/*
 * Drives the intake through its public entry points against a fixture with a real library,
 * settings, a captured log and a record of observer calls, then checks the stored rows. State is
 * read back by local reference or by counting rows, and triggers make chosen writes fail so that
 * the undoing of an item can be seen. Reading the observer calls empties their record, so tests
 * that care about one intake drain it just before.
 */
#include "core/intake/media_intake.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "bridge.pb.h"
#include "core/base/testing/temp_folder.h"
#include "core/intake/testing/intake_fixture.h"
#include "core/upload/file_state.h"
#include "platform.pb.h"

namespace brendolax::intake {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const base::Context& kCtx = base::Context::Background();

// The constructor opens both switches and sets a mode other than manual, so an item is stored as
// waiting (-5) unless a test changes a setting.
class MediaIntakeTest : public ::testing::Test {
 protected:
  MediaIntakeTest() {
    f_.SetSetting("backupMode", "all");
    f_.SetSetting("backupCamera", "true");
    f_.SetSetting("backupVideos", "true");
  }

  // Empty when no row has the reference; tests that dereference the result at once rely on the row
  // being there.
  std::optional<db::Medium> Row(const std::string& reference) {
    return f_.repo().FindMediaByLocalReference(kCtx, reference);
  }
  int64_t Count(std::string_view query) { return f_.library().Count(query); }
  int64_t Media() { return Count("SELECT COUNT(*) FROM media"); }
  int64_t Collections() { return Count("SELECT COUNT(*) FROM collection"); }
  // A medium on the service only, as a later intake may find it again.
  int64_t RemoteOnly(const std::string& name, const std::string& ts, int64_t type = 0) {
    // No local reference is set, which makes the row a candidate for the match by file name. The
    // id is built from name and time so that two rows of the same name still differ.
    return f_.library().library().Insert(db::Medium{.ts = base::Time::ParseRFC3339(ts).value(),
                                                    .remote_id = "r" + name + ts,
                                                    .type = type,
                                                    .state = 1,
                                                    .file_name = name});
  }
  // Take empties the record, so a second call reports only what happened since the first, and
  // calls other than MediaAdded are lost with it.
  std::vector<std::string> Added() {
    std::vector<std::string> added;
    for (const std::string& call : f_.calls().Take()) {
      if (call.find("MediaAdded") != std::string::npos) added.push_back(call);
    }
    return added;
  }

  testing::IntakeFixture f_;
};

// Being skipped is a success for the caller, so only the missing rows and the debug lines show
// that the switches worked.
TEST_F(MediaIntakeTest, TheSwitchesSkipPhotosAndVideosButNeverLivePhotos) {
  f_.SetSetting("backupCamera", "false");
  f_.SetSetting("backupVideos", "false");
  for (int64_t type : {0, 1}) {
    EXPECT_TRUE(f_.intake().AddLocalMediaItem(kCtx, "/m" + std::to_string(type), "", type, ""));
  }
  EXPECT_EQ(Media(), 0);
  EXPECT_TRUE(f_.log().Has(base::kLevelDebug, "skipping photo because camera is disabled"));
  EXPECT_TRUE(f_.log().Has(base::kLevelDebug, "skipping video because video is disabled"));
  // Live photos and types the intake does not know pass both switches, stored
  // as given.
  for (int64_t type : {2, -1}) {
    ASSERT_TRUE(f_.intake().AddLocalMediaItem(kCtx, "/m" + std::to_string(type), "", type, ""));
    EXPECT_EQ(Row("/m" + std::to_string(type))->type, type);
  }
}

// The same intake under two modes: a waiting medium gets its row, an album and an announcement,
// while an ignored one gets its row and bucket but no album.
TEST_F(MediaIntakeTest, ANewMediumWaitsByTheBackupModeAndIsFiledOnlyWhenQueued) {
  ASSERT_TRUE(f_.intake().AddLocalMediaItemWithFileName(
      kCtx, "/h/a.jpg", "a.jpg", "2024-05-01T10:00:05.2+02:00", 0, "Holidays"));
  const db::Medium queued = *Row("/h/a.jpg");
  EXPECT_EQ(queued.state, -5);
  EXPECT_EQ(queued.local_bucket, "Holidays");
  // 10:00:05.2 at +02:00 is 08:00:05.2 UTC; comparing Unix seconds drops the fraction.
  EXPECT_EQ(queued.ts->Unix(), base::Time::ParseRFC3339("2024-05-01T08:00:05Z")->Unix());
  EXPECT_NE(queued.sort_order, 0);
  // Looked up in lower case on purpose: collection names are found whatever their case.
  auto album = f_.repo().FindFirstCollectionByName(kCtx, "holidays");
  ASSERT_TRUE(album);
  // The first medium filed into a new album becomes its cover.
  EXPECT_EQ(album->cover_media_id, queued.id);
  EXPECT_THAT(Added(), ElementsAre(HasSubstr("grid MediaAdded " + std::to_string(queued.id))));
  const auto line = f_.log().Find("added local item to DB");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->Attr("collection"), "Holidays");
  EXPECT_EQ(line->Attr("state"), "-5");

  f_.SetSetting("backupMode", "manual");
  // The unreadable date must not fail the intake; it is stored as no time at all.
  ASSERT_TRUE(f_.intake().AddLocalMediaItem(kCtx, "/h/b.jpg", "not a date", 0, "Trip"));
  const db::Medium ignored = *Row("/h/b.jpg");
  EXPECT_EQ(ignored.state, -6);
  EXPECT_EQ(ignored.local_bucket, "Trip");
  EXPECT_FALSE(ignored.ts);  // no time
  // Still the one album from the first half: "Trip" was kept as a bucket without creating a
  // collection.
  EXPECT_EQ(Collections(), 1);
}

// The second offer of a reference goes through Reconcile, which fills in the bucket and files the
// row instead of inserting another.
TEST_F(MediaIntakeTest, AKnownReferenceMovesTheRowInsteadOfAddingOne) {
  ASSERT_TRUE(f_.intake().AddLocalMediaItem(kCtx, "/a.jpg", "", 0, ""));
  // Drops the announcement of the first intake, so that the check at the end speaks for the second
  // one alone.
  f_.calls().Take();
  ASSERT_TRUE(f_.intake().AddLocalMediaItem(kCtx, "/a.jpg", "", 0, "Later"));
  EXPECT_EQ(Media(), 1);
  EXPECT_EQ(Row("/a.jpg")->local_bucket, "Later");
  EXPECT_EQ(f_.repo()
                .GetCollectionMediaCountForId(
                    kCtx, f_.repo().FindFirstCollectionByName(kCtx, "Later")->id)
                .value(),
            1);
  // A row that was only moved is not new, so the hub must stay silent.
  EXPECT_THAT(Added(), IsEmpty());
}

// Each case stores one remote-only medium and offers a file dated 10:00:05.2Z; it must be
// recognised when type and whole second agree.
TEST_F(MediaIntakeTest, ARemoteOnlyMediumIsFoundAgainByNameTypeAndWholeSecond) {
  struct Case {
    std::string stored;
    int64_t type;
    bool matched;
  };
  const Case cases[] = {
      {"2024-05-01T10:00:05.9Z", 0, true},       // same second, fractions dropped
      {"2024-05-01T12:00:05.9+02:00", 0, true},  // the same instant in another zone
      {"2024-05-01T10:00:06.1Z", 0, false},      // the next second
      {"2024-05-01T10:00:05.5Z", 1, false},      // another type
  };
  for (const Case& c : cases) {
    // A library of its own for each case, since a row left by an earlier case could match as well.
    testing::IntakeFixture f;
    f.SetSetting("backupMode", "all");
    f.SetSetting("backupCamera", "true");
    const int64_t id =
        f.library().library().Insert(db::Medium{.ts = base::Time::ParseRFC3339(c.stored).value(),
                                                .remote_id = "77",
                                                .type = c.type,
                                                .state = 1,
                                                .file_name = "x.jpg"});
    ASSERT_TRUE(f.intake().AddLocalMediaItemWithFileName(kCtx, "/new/x.jpg", "x.jpg",
                                                         "2024-05-01T10:00:05.2Z", 0, "Album"));
    const db::Medium row = *f.repo().FindMediaByLocalReference(kCtx, "/new/x.jpg");
    EXPECT_EQ(row.id == id, c.matched) << c.stored;
    // A match leaves the one stored row, now with a local reference; a mismatch adds a second
    // beside it.
    EXPECT_EQ(f.library().Count("SELECT COUNT(*) FROM media"), c.matched ? 1 : 2) << c.stored;
    if (c.matched) {
      EXPECT_EQ(row.local_bucket, "Album");
    }
  }
  // Among several candidates the first in table order wins.
  const int64_t first = RemoteOnly("y.jpg", "2024-05-01T10:00:05Z");
  RemoteOnly("y.jpg", "2024-05-01T10:00:05.5Z");
  ASSERT_TRUE(f_.intake().AddLocalMediaItemWithFileName(kCtx, "/y.jpg", "y.jpg",
                                                        "2024-05-01T10:00:05Z", 0, ""));
  EXPECT_EQ(Row("/y.jpg")->id, first);
  EXPECT_TRUE(
      f_.log().Find("local media filename/timestamp match: updating "
                    "reference and collection"));
}

TEST_F(MediaIntakeTest, AFailedFilingLeavesNoRowAndNoTraceInTheCollections) {
  // The first album exists and takes the medium as its cover; the second does
  // not exist. No medium can be deleted, so nothing may rely on deleting the
  // new row again.
  f_.library().Exec(
      "CREATE TRIGGER keep_media BEFORE DELETE ON media BEGIN "
      "SELECT RAISE(ABORT, 'kept'); END");
  ASSERT_TRUE(f_.repo().InsertNewCollection(kCtx, "Summer", crypto::Bytes(32, 1), std::nullopt));
  // "summer" is found as "Summer" and linked before "Winter" fails, so there is a membership and a
  // cover to undo as well as the row.
  auto failed = f_.intake().AddLocalMediaItemWithMetaData(
      kCtx, "/t.zip/a.jpg", "", 0, {"summer", "Winter"}, std::nullopt, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "imported collection not found: \"Winter\"");
  EXPECT_EQ(Media(), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM collection_media"), 0);
  // The cover was set by the link to the first album, so it has to go back together with the
  // membership.
  EXPECT_FALSE(f_.repo().FindFirstCollectionByName(kCtx, "Summer")->cover_media_id);
  EXPECT_THAT(Added(), IsEmpty());

  // A device item's albums are made in the same transaction as its row.
  f_.SetSetting("backupMode", "all");
  // Imported again, now with an existing collection only: the item succeeds while the trigger is
  // still in place, so storing it deletes nothing.
  ASSERT_TRUE(f_.intake().AddLocalMediaItemWithMetaData(kCtx, "/t.zip/b.jpg", "", 0, {"SUMMER"},
                                                        std::nullopt, true));
  EXPECT_EQ(Row("/t.zip/b.jpg")->local_bucket, "");  // imported: no bucket
  EXPECT_TRUE(Row("/t.zip/b.jpg")->liked);
  // The one membership belongs to b.jpg; the failed a.jpg left none behind.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM collection_media"), 1);
}

// Two outcomes of a link that adds no row: a duplicate is accepted, while a refusal by the
// database fails the item.
TEST_F(MediaIntakeTest, AMembershipThatIsThereAlreadyCountsAsMadeAndARefusedOneFails) {
  ASSERT_TRUE(f_.repo().InsertNewCollection(kCtx, "Summer", crypto::Bytes(32, 1), std::nullopt));
  ASSERT_TRUE(f_.intake().AddLocalMediaItemWithMetaData(kCtx, "/t.zip/a.jpg", "", 0, {"Summer"},
                                                        std::nullopt, false));
  // The same item again: its membership exists.
  ASSERT_TRUE(f_.intake().AddLocalMediaItemWithMetaData(kCtx, "/t.zip/a.jpg", "", 0, {"Summer"},
                                                        std::nullopt, false));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM collection_media"), 1);

  // From here on inserting the media row still works and its link does not, so the missing row at
  // the end proves that the insert was undone.
  f_.library().Exec(
      "CREATE TRIGGER refuse_link BEFORE INSERT ON collection_media BEGIN "
      "SELECT RAISE(ABORT, 'links refused'); END");
  auto refused = f_.intake().AddLocalMediaItemWithMetaData(kCtx, "/t.zip/b.jpg", "", 0, {"Summer"},
                                                           std::nullopt, false);
  ASSERT_FALSE(refused);
  // The database's own message must survive the wrapping, so that the caller can see the cause.
  EXPECT_THAT(refused.error().Message(), HasSubstr("links refused"));
  EXPECT_FALSE(Row("/t.zip/b.jpg"));
}

// The first item is held back by its file name, the second by the name of its folder. In both the
// bucket is stored regardless, because Insert writes it before any filing is considered.
TEST_F(MediaIntakeTest, BurstsAndGenericFoldersKeepTheirBucketButGetNoAlbum) {
  ASSERT_TRUE(
      f_.intake().AddLocalMediaItemWithFileName(kCtx, "/b.jpg", "IMG_BURST_1.jpg", "", 0, "Trip"));
  ASSERT_TRUE(f_.intake().AddLocalMediaItem(kCtx, "/c.jpg", "", 0, "Camera"));
  EXPECT_EQ(Row("/b.jpg")->local_bucket, "Trip");
  EXPECT_EQ(Row("/c.jpg")->local_bucket, "Camera");
  EXPECT_EQ(Collections(), 0);
}

// Tests both sides of the year limit: a record one day before 1900 leaves the request's date in
// force, a record of 2001 overrides it.
TEST_F(MediaIntakeTest, TheCaptureTimeOfTheMetadataCountsFrom1900On) {
  api::MediaMetaData old_record;
  old_record.timestamp = base::Time::FromCivil(1899, 12, 31, 0, 0, 0, 0, 0);
  api::MediaMetaData record;
  record.timestamp = base::Time::FromCivil(2001, 2, 3, 4, 5, 6, 0, 0);
  // Imported items need their collection to exist; without "A" both intakes would fail before
  // their times could be checked.
  ASSERT_TRUE(f_.repo().InsertNewCollection(kCtx, "A", crypto::Bytes(32, 1), std::nullopt));
  ASSERT_TRUE(f_.intake().AddLocalMediaItemWithMetaData(kCtx, "/old", "2020-01-01T00:00:00Z", 0,
                                                        {"A"}, old_record, false));
  ASSERT_TRUE(f_.intake().AddLocalMediaItemWithMetaData(kCtx, "/new", "2020-01-01T00:00:00Z", 0,
                                                        {"A"}, record, false));
  EXPECT_EQ(Row("/old")->ts->Unix(), base::Time::ParseRFC3339("2020-01-01T00:00:00Z")->Unix());
  EXPECT_EQ(Row("/new")->ts->Unix(), record.timestamp.Unix());
  // The metadata is stored along with the time taken from it, not used up by it.
  EXPECT_TRUE(Row("/new")->meta_data);
}

TEST_F(MediaIntakeTest, RecordsOfShellsAndHostsCarryTheirSevenFields) {
  ::bridge::LocalMediaItem item;
  item.set_uri("content://1");
  item.set_name("one.mp4");
  item.set_timestamp("2024-01-01T00:00:00Z");
  item.set_type(::bridge::LOCAL_MEDIA_ITEM_TYPE_VIDEO);
  item.set_hidden(true);
  item.set_liked(true);
  ASSERT_TRUE(f_.intake().AddLocalMediaItemFromBridge(kCtx, item.SerializeAsString()));
  const db::Medium row = *Row("content://1");
  // The bridge's enum value for a video has to arrive as the intake's own type 1, the one the
  // video switch looks at.
  EXPECT_EQ(row.type, 1);
  EXPECT_EQ(row.file_name, "one.mp4");
  EXPECT_TRUE(row.hidden);
  EXPECT_TRUE(row.liked);

  // Two bytes that each announce a following one end before the first field tag is complete, so
  // the message cannot be parsed.
  auto garbage = f_.intake().AddLocalMediaItemFromBridge(kCtx, "\xff\xff");
  ASSERT_FALSE(garbage);
  EXPECT_THAT(garbage.error().Message(), HasSubstr("decode local media bridge item: "));
  // A null record has to come back as an error and must not be dereferenced.
  EXPECT_EQ(f_.intake().AddPlatformLocalMediaItem(kCtx, nullptr).error().Message(),
            "platform local media item is nil");
}

TEST_F(MediaIntakeTest, AddingToBackupQueuesTheNewMediumAndToleratesASkippedOne) {
  f_.SetSetting("backupMode", "manual");
  // In manual mode the new row would stay at -6; the -5 below shows that the queue step ran after
  // the intake.
  ASSERT_TRUE(f_.intake().AddLocalMediaItemToBackup(kCtx, "/q.jpg", "", 0, ""));
  EXPECT_EQ(Row("/q.jpg")->state, -5);
  f_.SetSetting("backupCamera", "false");
  // The camera switch is off now, so no row exists to queue. The caller still gets a success and
  // the log a warning.
  ASSERT_TRUE(f_.intake().AddLocalMediaItemToBackup(kCtx, "/skipped.jpg", "", 0, ""));
  EXPECT_TRUE(f_.log().Has(base::kLevelWarn,
                           "local media item was not added; cannot add it to the upload queue"));
}

// Removal treats a row by whether it has been uploaded: the list call only detaches an uploaded
// medium but deletes a waiting one.
TEST_F(MediaIntakeTest, VanishedFilesForgetUploadedMediaAndDeleteWaitingOnes) {
  ASSERT_TRUE(f_.intake().AddLocalMediaItem(kCtx, "/up.jpg", "", 0, ""));
  ASSERT_TRUE(f_.intake().AddLocalMediaItem(kCtx, "/wait.jpg", "", 0, ""));
  const int64_t uploaded = Row("/up.jpg")->id;
  // Turns the waiting row into an uploaded one directly in the table, without running an upload.
  f_.library().Exec("UPDATE media SET remote_id = '5', state = 1 WHERE id = " +
                    std::to_string(uploaded));
  f_.calls().Take();
  // One string carries several references separated by "|||"; the unknown one is passed over
  // without an error.
  ASSERT_TRUE(f_.removal().RemoveLocalMediaItems(kCtx, "/up.jpg|||/wait.jpg|||/none"));
  EXPECT_FALSE(Row("/up.jpg"));
  EXPECT_TRUE(f_.repo().FindMediaById(kCtx, uploaded));
  EXPECT_FALSE(Row("/wait.jpg"));
  EXPECT_EQ(Media(), 1);
  // One reload for the whole list, not one for each reference.
  EXPECT_THAT(f_.calls().Take(), ElementsAre("grid ReloadGrid"));

  // Gives the detached medium its reference back, so that the single-reference call has something
  // to find.
  f_.library().Exec("UPDATE media SET local_reference = '/up.jpg' WHERE id = " +
                    std::to_string(uploaded));
  ASSERT_TRUE(f_.removal().RemoveLocalMediaByReference(kCtx, "/up.jpg"));
  ASSERT_TRUE(f_.removal().RemoveLocalMediaByReference(kCtx, "/none"));
  // Unlike the list call, removal by one reference deletes the row even though it is uploaded.
  EXPECT_EQ(Media(), 0);
}

// A file saved over after its upload holds what the service does not have: it becomes a
// medium of its own, to be read whole, and the uploaded medium keeps what went up. Only a
// file that differs from what its import recorded counts; a medium still waiting is read
// whole by its import anyway.
TEST_F(MediaIntakeTest, AFileChangedSinceItsUploadIsReadAgainAsANewMedium) {
  // One row per situation: how the file changes, what the stored row looks like beforehand, and
  // whether a new medium is expected.
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
    bool uploaded;
    bool recorded;  // the import recorded the file's modification time
    bool read_again;
  };
  // Grows the file from 7 to 8 bytes, so its size differs as well as its time.
  const auto append = [](const std::string& path) { std::ofstream(path, std::ios::app) << "+"; };
  // "photo-B" is as long as "photo-A", so only the modification time can give the change away.
  const auto same_size = [](const std::string& path) {
    std::ofstream(path, std::ios::trunc) << "photo-B";
  };
  const Case cases[] = {
      {"unchanged", [](const std::string&) {}, true, true, false},
      {"grown", append, true, true, true},
      {"saved over, same size", same_size, true, true, true},
      {"grown while still waiting", append, false, true, false},
      {"grown, nothing recorded", append, true, false, false},
  };
  base::testing::TempFolder files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = files.Write(std::string(c.name) + ".jpg", "photo-A");
    // The file had stood still for a while before its import read it.
    struct timespec old_times[2] = {{.tv_sec = 1'700'000'000}, {.tv_sec = 1'700'000'000}};
    // The times are set back so that a later write is certain to give another modification time;
    // two writes in quick succession might otherwise share one.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
    // Read after the times were set, so that the recorded state matches the file exactly in the
    // unchanged case.
    const upload::FileState imported = upload::ReadFileState(path).value();
    // Stored directly, with the size in the metadata and the modification time in its column, as
    // an import would have left them.
    const int64_t id = f_.library().library().Insert(db::Medium{
        .remote_id = c.uploaded ? std::optional<std::string>("r-" + path) : std::nullopt,
        .local_reference = path,
        .meta_data = db::EncodeMetaData(
                         api::MediaMetaData{.file_size = static_cast<uint32_t>(imported.size)})
                         .value(),
        .state = c.uploaded ? 1 : -5,
        .file_name = std::string(c.name) + ".jpg",
        .local_mtime_ns = c.recorded ? std::optional(imported.modified_ns) : std::nullopt});
    c.change(path);
    // Leaves only the calls of the intake below for Added to report.
    f_.calls().Take();

    // No file name is given, so a detached row cannot be found again by name and the outcome
    // depends on the reference alone.
    ASSERT_TRUE(f_.intake().AddLocalMediaItem(kCtx, path, "", 0, "Trip"));
    const db::Medium now = *Row(path);
    const std::optional<db::Medium> before = f_.repo().FindMediaById(kCtx, id);
    // The old medium must survive in every case, whether or not it keeps the file.
    ASSERT_TRUE(before);
    if (c.read_again) {
      EXPECT_NE(now.id, id);
      EXPECT_EQ(now.state, -5);
      EXPECT_FALSE(now.remote_id);
      // The old row gives up the reference but keeps its remote id, so the version on the service
      // stays in the library.
      EXPECT_FALSE(before->local_reference);
      EXPECT_EQ(before->remote_id, "r-" + path);
      EXPECT_THAT(Added(), ElementsAre(HasSubstr("grid MediaAdded " + std::to_string(now.id))));
    } else {
      EXPECT_EQ(now.id, id);
      EXPECT_THAT(Added(), IsEmpty());
    }
    // Holds on both paths: Insert stores the bucket in the new row and Reconcile sets it on the
    // kept one.
    EXPECT_EQ(now.local_bucket, "Trip");
  }
}

}  // namespace
}  // namespace brendolax::intake
