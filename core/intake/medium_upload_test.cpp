/*
 * Runs MediumUpload on a fixture with a library, a host and a fake service, and judges it by what
 * it leaves behind: the row, the grid calls, the log and the media on the service. The helper
 * passes an empty follow-up, so the indexing has run by the time it returns. Grid calls and log
 * entries gather until they are taken or cleared, so tests with several uploads empty them in
 * between.
 */
#include "core/intake/medium_upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "core/intake/testing/upload_run_fixture.h"
#include "core/platform/local_media_gone.h"
#include "core/upload/upload_errors.h"
#include "core/utils/path_error.h"

namespace brendolax::intake {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// No test stops ctx_, so Finish does not skip the indexing on its account.
class MediumUploadTest : public ::testing::Test {
 protected:
  base::Result<> Upload(int64_t id, const std::vector<std::string>& allowed = {}) {
    return f_.medium_upload().Upload(ctx_, f_.Row(id), allowed, "all", {});
  }
  // The states the grid was told for the medium, each time it was told.
  std::vector<std::string> GridStates(int64_t id) {
    std::vector<std::string> states;
    // For id 7, the call "grid MediaStateUpdated 7 -4" yields "-4". The space that ends the prefix
    // keeps id 7 from matching id 70.
    const std::string prefix = "grid MediaStateUpdated " + std::to_string(id) + " ";
    for (const std::string& call : f_.calls().Take()) {
      if (call.rfind(prefix, 0) == 0) states.push_back(call.substr(prefix.size()));
    }
    return states;
  }

  testing::UploadRunFixture f_;
  base::Context ctx_;
};

TEST_F(MediumUploadTest, AQueuedPhotoIsUploadedIndexedAndShownThroughItsStates) {
  const int64_t id = f_.WaitingPhoto("a.jpg");
  // MediumUpload only sets the state of queue entries and adds none, so the test lists the medium
  // itself to have an item to render.
  f_.queue().AddItem(id, 0, screens::kUploadPending, "a.jpg", "", 0);

  ASSERT_TRUE(Upload(id));

  // Each state once: confirming and the indexing are one, and uploaded comes once indexed.
  EXPECT_THAT(GridStates(id), ElementsAre("-4", "-3", "-2", "1"));
  EXPECT_EQ(f_.queue().Render().items(0).state(), screens::kUploadDone);
  EXPECT_TRUE(f_.Row(id).remote_id.has_value());
  EXPECT_THAT(f_.Indexed(), ElementsAre(id));
  EXPECT_EQ(f_.MediaOnService(), 1u);
  EXPECT_THAT(f_.uploads().LeftOnDisk(), IsEmpty());
}

// Only a file that is gone leaves the library; a refused or failing read keeps
// the row and fails, so that the run counts it and the file is offered again.
TEST_F(MediumUploadTest, AFailedLookupRemovesTheRowOnlyWhenTheFileIsGone) {
  struct Case {
    std::string name;
    std::function<base::Error(const std::string&)> failure;
    bool removed;
  };
  const auto errno_failure = [](int err) {
    return [err](const std::string& path) { return utils::PathError("stat", path, err); };
  };
  // Only the first case wraps ErrLocalMediaGone. The last one carries ENOENT without it, so Is()
  // does not match and the row stays: the kind of error decides, not its number or its text.
  const Case cases[] = {
      {"gone",
       [](const std::string& path) {
         return base::Error::Wrap("stat " + path + ": no such file or directory",
                                  platform::ErrLocalMediaGone());
       },
       true},
      {"refused", errno_failure(EACCES), false},
      {"failing", errno_failure(EIO), false},
      {"unmounted", errno_failure(ENODEV), false},
      {"not found as text only", errno_failure(ENOENT), false},
  };
  for (const Case& c : cases) {
    const int64_t id = f_.WaitingPhoto(c.name + ".jpg");
    f_.host().FailWith(c.failure(f_.Row(id).local_reference.value()));
    base::Result<> uploaded = Upload(id);
    // Lifted at once, so that the failure does not reach the next case.
    f_.host().FailWith(std::nullopt);

    // A removal counts as success, so the same flag tells whether Upload returns without an error.
    EXPECT_EQ(uploaded.has_value(), c.removed) << c.name;
    EXPECT_EQ(f_.Exists(id), !c.removed) << c.name;
    const std::string removed = "grid MediaRemoved " + std::to_string(id);
    if (c.removed) {
      EXPECT_THAT(f_.calls().Take(), Contains(removed)) << c.name;
    } else {
      EXPECT_THAT(f_.calls().Take(), Not(Contains(removed))) << c.name;
    }
    auto warned = f_.log().Find("local media lookup failed before import");
    ASSERT_TRUE(warned) << c.name;
    EXPECT_EQ(warned->Attr("id"), std::to_string(id));
    // Otherwise the next case could find this one's warning.
    f_.log().Clear();
  }
  EXPECT_EQ(f_.MediaOnService(), 0u);
}

TEST_F(MediumUploadTest, AFileDeletedFromDiskLeavesTheLibraryWithoutAnError) {
  // The watched folder keeps a file: emptied, it would be a drive that is not mounted.
  f_.WaitingPhoto("kept.jpg");
  const int64_t id = f_.WaitingPhoto("gone.jpg");
  // No failure is injected here: the host itself has to recognize that the file is gone.
  std::filesystem::remove(f_.Row(id).local_reference.value());

  ASSERT_TRUE(Upload(id));

  EXPECT_FALSE(f_.Exists(id));
  EXPECT_THAT(f_.calls().Take(), Contains("grid MediaRemoved " + std::to_string(id)));
  EXPECT_TRUE(f_.log().Has(base::kLevelWarn, "local media lookup failed before import"));
}

TEST_F(MediumUploadTest, OnlyAFolderMissingFromANonEmptyListRemovesTheMediumExceptOnIos) {
  struct Case {
    std::string platform;
    std::vector<std::string> allowed;
    std::string collection;
    bool removed;
  };
  // Bucket names are compared with their case, so "camera" is refused where "Camera" is allowed.
  // An empty collection passes even a filled list. An empty list allows the bucket on cli but
  // refuses it on android.
  const Case cases[] = {
      {"cli", {"Camera"}, "WhatsApp", true},
      {"android", {"Camera"}, "camera", true},
      {"iOS", {"Camera"}, "WhatsApp", false},
      {"cli", {}, "WhatsApp", false},
      {"cli", {"Camera"}, "", false},
      {"cli", {"Camera", "WhatsApp"}, "WhatsApp", false},
      // Every bucket of the phone switched off.
      {"android", {}, "Camera", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string label = c.platform + " " + c.collection;
    // The platform name is handed over at construction, so each case needs a MediumUpload of its
    // own.
    f_.RebuildMediumUpload(c.platform);
    f_.host().ReportCollection(c.collection);
    const int64_t id = f_.WaitingPhoto("b" + std::to_string(++n) + ".jpg");

    ASSERT_TRUE(Upload(id, c.allowed)) << label;

    EXPECT_EQ(f_.Exists(id), !c.removed) << label;
    if (c.removed) {
      // A gone file would delete the row too; this entry shows that the bucket was the reason.
      auto removal = f_.log().Find("removing due to upload bucket");
      ASSERT_TRUE(removal) << label;
      EXPECT_EQ(removal->Attr("bucket"), c.collection);
    } else {
      EXPECT_TRUE(f_.Row(id).remote_id.has_value()) << label;
    }
    f_.log().Clear();
  }
}

// The stored bucket of an imported medium decides the check before the import;
// the host's folder decides the one after it.
TEST_F(MediumUploadTest, AnImportedMediumIsCheckedByItsStoredBucketThenByTheHostsFolder) {
  // An empty record is enough, since the bucket rule in Upload only asks whether meta_data is set.
  const db::Bytes record = db::EncodeMetaData(api::MediaMetaData{}).value();
  struct Case {
    std::string stored;
    std::string reported;
    bool imported;
  };
  int n = 0;
  // Only "Camera" is allowed. The first case passes on its stored bucket, is imported, and is then
  // refused for the folder the host reports. The second is refused on its stored bucket before the
  // import, although the host reports "Camera".
  for (const Case& c : {Case{"Camera", "WhatsApp", true}, Case{"WhatsApp", "Camera", false}}) {
    const int64_t id = f_.WaitingPhoto("c" + std::to_string(++n) + ".jpg");
    f_.uploads().library().Exec("UPDATE media SET local_bucket = '" + c.stored +
                                "' WHERE id = " + std::to_string(id));
    db::Medium row = f_.Row(id);
    // Set on this copy and not in the database, so the row is passed to Upload directly; the
    // helper would read it again without the record.
    row.meta_data = record;
    f_.host().ReportCollection(c.reported);

    ASSERT_TRUE(f_.medium_upload().Upload(ctx_, row, {"Camera"}, "all", {})) << c.stored;

    EXPECT_FALSE(f_.Exists(id)) << c.stored;
    // This entry is written after the import and before the second lookup, so it tells which of
    // the two checks refused the medium.
    EXPECT_EQ(f_.log().Has(base::kLevelDebug, "processing needs upload"), c.imported) << c.stored;
    EXPECT_EQ(f_.log().Find("removing due to upload bucket")->Attr("bucket"),
              c.imported ? c.reported : c.stored);
    f_.log().Clear();
  }
  EXPECT_EQ(f_.MediaOnService(), 0u);
}

TEST_F(MediumUploadTest, ADuplicateIsMergedIntoTheUploadedMediumAndNotSentAgain) {
  const int64_t first = f_.WaitingPhoto("a.jpg");
  ASSERT_TRUE(Upload(first));
  const std::string copy = f_.uploads().media_dir() + "/copy.jpg";
  // The same bytes under a second path, queued below as a row of its own, give the import a
  // duplicate to merge.
  std::filesystem::copy_file(f_.Row(first).local_reference.value(), copy);
  const int64_t second = f_.uploads().AddWaiting(copy, 0);
  // Drops the calls of the first upload, so that the check below sees those of the second alone.
  f_.calls().Take();

  ASSERT_TRUE(Upload(second));

  EXPECT_FALSE(f_.Exists(second));
  EXPECT_THAT(f_.calls().Take(), Contains("grid MediaRemoved " + std::to_string(second)));
  EXPECT_EQ(f_.log().Find("duplicate item removed")->Attr("id"), std::to_string(second));
  // Still one: the merge ends the second upload before Send.
  EXPECT_EQ(f_.MediaOnService(), 1u);
  EXPECT_THAT(f_.uploads().LeftOnDisk(), IsEmpty());
}

TEST_F(MediumUploadTest, AFullQuotaComesBackUnchangedWithTheMediumQueuedAndNothingLeftOpen) {
  f_.fake().With([](api::testing::FakeState& s) {
    // The service answers the media POST with 507, which has to arrive here as
    // ErrStorageQuotaExceeded.
    s.faults.Add("POST", "/api/v1/media", 1, api::testing::Fault{.status = 507});
  });
  const int64_t id = f_.WaitingPhoto("a.jpg");

  base::Result<> uploaded = Upload(id);

  ASSERT_FALSE(uploaded);
  EXPECT_TRUE(uploaded.error().Is(upload::ErrStorageQuotaExceeded()));
  // The row stays pending, so the medium can be offered again.
  EXPECT_EQ(f_.Row(id).state, db::kUploadStatePending);
  // A failed send returns before Finish, so nothing is indexed.
  EXPECT_THAT(f_.Indexed(), IsEmpty());
  EXPECT_THAT(f_.uploads().LeftOnDisk(), IsEmpty());
}

TEST_F(MediumUploadTest, AFailedIndexingStillEndsUploaded) {
  f_.FailIndexing();
  const int64_t id = f_.WaitingPhoto("a.jpg");

  ASSERT_TRUE(Upload(id));

  EXPECT_TRUE(f_.log().Has(base::kLevelWarn, "failed to index upload item"));
  // Finish logs the indexing's error and goes on to the end state, so 1 is still the last state
  // told.
  EXPECT_EQ(GridStates(id).back(), "1");
}

TEST_F(MediumUploadTest, MissingRowsAndReferencesFailWithTheirId) {
  auto missing = f_.medium_upload().ProcessUploadItem(ctx_, 42, f_.buckets());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "media not found: 42");

  // Only the id is filled in, so the reference check fails before the host or the import is asked.
  auto unreferenced = f_.medium_upload().Upload(ctx_, db::Medium{.id = 5}, {}, "all", {});
  ASSERT_FALSE(unreferenced);
  EXPECT_EQ(unreferenced.error().Message(), "upload item 5 has no local reference");
}

// Even in the default backup mode "manual": the medium was asked for.
TEST_F(MediumUploadTest, ProcessUploadItemUploadsOneMediumById) {
  const int64_t id = f_.WaitingPhoto("a.jpg");

  // The backup mode is read from the repo here, unlike in the helper, which passes "all".
  ASSERT_TRUE(f_.medium_upload().ProcessUploadItem(ctx_, id, f_.buckets()));

  EXPECT_TRUE(f_.Row(id).remote_id.has_value());
}

// Outside a run nobody else tells of a failure: the grid hears of it once.
TEST_F(MediumUploadTest, ProcessUploadItemTellsOfAFailedUploadOnce) {
  f_.fake().With([](api::testing::FakeState& s) {
    s.faults.Add("POST", "/api/v1/media", 1, api::testing::Fault{.status = 503});
  });
  const int64_t id = f_.WaitingPhoto("a.jpg");

  ASSERT_FALSE(f_.medium_upload().ProcessUploadItem(ctx_, id, f_.buckets()));

  // The send fails before confirming, so -2 is missing, and the one -5 after processing and
  // uploading is the failure.
  EXPECT_THAT(GridStates(id), ElementsAre("-4", "-3", "-5"));
  EXPECT_TRUE(f_.log().Has(base::kLevelError, "failed to upload media item"));
}

}  // namespace
}  // namespace brendolax::intake
