// The upload of photos against the stateful fake: what the creation announces, what is
// sent where, the confirmation's checksums, and every way the service can say no.
#include "core/upload/photo_upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/api/testing/fake_service.h"
#include "core/base/format.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/media_fixtures.h"
#include "core/platform/testing/zip_fixture.h"
#include "core/upload/testing/memory_source.h"
#include "core/upload/testing/upload_fixture.h"
#include "core/upload/upload_errors.h"

namespace brendolax::upload {
namespace {

namespace fs = std::filesystem;
using api::testing::FakeState;
using api::testing::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The files of the folder that this process holds open.
std::vector<std::string> OpenFilesBelow(const std::string& dir) {
  // Each entry of /proc/self/fd is a link to what the descriptor has open. One that closes during
  // the listing can no longer be read, so that error just skips the entry.
  std::vector<std::string> open;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (!ec && target.string().starts_with(dir)) open.push_back(target.string());
  }
  return open;
}

// A waiting photo of its own content in the watched folder.
int64_t WaitingPhoto(testing::UploadFixture& f, const std::string& name, int64_t liked = 0) {
  const std::string path = f.media_dir() + "/" + name;
  EXPECT_TRUE(platform::testing::MakeJpeg(path, 400, 300));
  // Bytes after the end of the image leave it readable but change the file's hashes, so photos of
  // different names are not taken for the same content.
  std::ofstream(path, std::ios::app) << name;
  const int64_t id = f.AddWaiting(path, 0);
  // The update names no row and so marks every medium in the library, including those added
  // earlier in the same test.
  if (liked) f.library().Exec("UPDATE media SET liked = " + std::to_string(liked));
  return id;
}

// Makes the fake answer the numbered requests of this method and path with `status`. Counting
// starts at 1: with {1, 2} the third request goes through.
void Fail(testing::UploadFixture& f, std::string_view method, std::string_view path,
          const std::vector<int>& nth, int status) {
  f.fake().With([&](FakeState& s) {
    for (int n : nth) s.faults.Add(method, path, n, Fault{.status = status});
  });
}

// Gives each test a fresh fixture with its own fake service, library and folders, plus an observer
// that records the calls of the upload. The helpers read the fake's state through With and return
// copies, so a test can compare them after the upload.
class PhotoUploadTest : public ::testing::Test {
 protected:
  int64_t WaitingPhoto(const std::string& name, int64_t liked = 0) {
    // The member hides the free function of the same name, hence the qualified call.
    return upload::WaitingPhoto(f_, name, liked);
  }
  std::vector<std::string> RequestLines() {
    std::vector<std::string> lines;
    for (const auto& r : f_.fake().service().Requests()) lines.push_back(r.method + " " + r.path);
    return lines;
  }
  // Expects exactly one creation, so a medium that was created twice fails the test here.
  api::testing::CreatedMedium Created() {
    return f_.fake().With([](FakeState& s) {
      EXPECT_EQ(s.creations.media.size(), 1u);
      return s.creations.media.begin()->second;
    });
  }
  // Uploads an imported waiting photo under `ctx`, past the import of ImportAndUpload.
  base::Result<> UploadImported(int64_t id, const base::Context& ctx) {
    // The import does not get `ctx`: a context that is cancelled beforehand therefore meets the
    // upload itself, not the import.
    BX_TRY(f_.Import(id));
    db::Medium row = f_.Row(id);
    upload::UploadSource source =
        BX_TRY(f_.service().PrepareUploadSource(id, *row.local_reference));
    return f_.service().UploadMediaItem(ctx, row, observer_, source);
  }
  int64_t CreatedId() {
    return f_.fake().With([](FakeState& s) { return s.creations.media.begin()->first; });
  }
  // Opens the stored object with the medium key, so a match with the plain content also shows that
  // it was sealed with that key. An object that does not open fails the test and yields an empty
  // text.
  std::string Stored(const std::string& key, const crypto::Bytes& medium_key) {
    return f_.fake().With([&](FakeState& s) {
      auto opened = s.storage.Open(key, medium_key);
      EXPECT_TRUE(opened) << key;
      return opened ? std::string(opened->begin(), opened->end()) : std::string();
    });
  }

  testing::UploadFixture f_;
  testing::RecordingUploadObserver observer_;
};

// Follows one photo through the whole path: observer calls, creation request, stored objects,
// confirmation and finally the row.
TEST_F(PhotoUploadTest, APhotoIsCreatedSentSealedConfirmedAndRecorded) {
  const int64_t id = WaitingPhoto("sunset.jpg", /*liked=*/1);
  const std::string path = f_.media_dir() + "/sunset.jpg";
  ASSERT_TRUE(f_.ImportAndUpload(id, observer_));

  // The id the service gave on creation is the remote id of the row and the prefix of every object
  // key, such as "<id>/orig".
  const std::string n = std::to_string(CreatedId());
  EXPECT_THAT(observer_.Calls(),
              ElementsAre("Processing " + std::to_string(id), "Uploading " + std::to_string(id),
                          "Confirming " + std::to_string(id), "Uploaded " + std::to_string(id)));
  const api::testing::CreatedMedium created = Created();
  EXPECT_TRUE(created.liked);
  EXPECT_FALSE(created.hidden);
  EXPECT_EQ(created.format, 0);
  EXPECT_EQ(created.type, api::MediaType::kPhoto);
  EXPECT_EQ(created.meta_data.name, "sunset.jpg");
  EXPECT_EQ(created.meta_data.width, 400);
  EXPECT_THAT(created.given,
              UnorderedElementsAre(n + "/orig", n + "/1920le", n + "/250h", n + "/150sq"));
  ASSERT_TRUE(created.confirmed) << "the fake refused the confirmation";
  // The original is stored byte for byte, including the name that WaitingPhoto appended.
  EXPECT_EQ(Stored(n + "/orig", created.medium_key), base::testing::ReadFile(path));

  // The creation carries the ratio as the shortest float text, the confirmation every
  // checksum as its exact unsigned value.
  for (const api::testing::RecordedRequest& r : f_.fake().service().Requests()) {
    if (r.path == "/api/v1/media") {
      // 400 / 300 as a float prints as 1.3333334; a double would print more digits and fail the
      // match.
      EXPECT_THAT(r.body, HasSubstr(R"("aspectRatio":1.3333334)"));
    }
    if (r.path != "/api/v1/media/confirm-upload") continue;
    const auto sent = nlohmann::json::parse(r.body).at("checksums");
    for (const auto& [key, checksum] : *created.confirmed) {
      // A checksum can use all 64 bits. Above 9223372036854775807 it would turn negative as a
      // signed number, and as a floating point number it would lose its last digits, so the type,
      // the text and the parsed value are all compared.
      EXPECT_TRUE(sent.at(key).is_number_unsigned()) << key;
      EXPECT_THAT(r.body, HasSubstr("\"" + key + "\":" + std::to_string(checksum)));
      EXPECT_EQ(sent.at(key).get<uint64_t>(), checksum);
    }
  }

  const db::Medium row = f_.Row(id);
  EXPECT_EQ(row.state, db::kUploadStateUploaded);
  EXPECT_EQ(row.remote_id, n);
  EXPECT_EQ(row.key, created.medium_key);
  EXPECT_EQ(row.liked, 1);
  // The last progress report has to be complete: the amount done equals the total.
  EXPECT_EQ(observer_.LastProgress().first, observer_.LastProgress().second);
}

// A photo inside a Takeout archive is read from its extracted copy; afterwards the row
// names the archive member again and the copy is gone.
TEST_F(PhotoUploadTest, AnArchiveMemberUploadsFromItsCopyAndKeepsItsReference) {
  const std::string jpeg = f_.media_dir() + "/inner.jpg";
  ASSERT_TRUE(platform::testing::MakeJpeg(jpeg, 400, 300));
  const std::string archive = f_.data_dir() + "/takeout-1.zip";
  const std::string content = base::testing::ReadFile(jpeg);
  platform::testing::WriteZip(archive, {{"Takeout/Photos/inner.jpg", content}});
  // With the loose file gone, the archive is the one place the content can come from.
  fs::remove(jpeg);
  const std::string reference = archive + "/Takeout/Photos/inner.jpg";
  const int64_t id = f_.AddWaiting(reference, 0);
  ASSERT_TRUE(f_.Import(id));
  db::Medium row = f_.Row(id);
  auto source = f_.service().PrepareUploadSource(id, reference);
  ASSERT_TRUE(source);
  // The upload reads through the prepared source, yet the row passed in must keep the archive
  // reference, which the next line checks before the source is released.
  ASSERT_TRUE(f_.service().UploadMediaItem(base::Context(), row, observer_, *source));
  EXPECT_EQ(row.local_reference, reference);
  ASSERT_TRUE(source->Release());
  EXPECT_EQ(f_.Row(id).state, db::kUploadStateUploaded);
  // The copy is looked for after Release, which ends its use. The folder name pads the id to six
  // digits: id 42 gives "upload_000042".
  EXPECT_FALSE(fs::exists(f_.cache_dir() + "/takeout/upload_" + base::Sprintf("%06d", id)));
  const api::testing::CreatedMedium created = Created();
  EXPECT_EQ(Stored(std::to_string(CreatedId()) + "/orig", created.medium_key), content);
  EXPECT_EQ(created.meta_data.width, 400);
}

TEST_F(PhotoUploadTest, OnlyTheRepresentationsWithAnAddressAreSentAndConfirmed) {
  // The fake hands out addresses for two of the announced representations. The others must neither
  // be sent nor appear in the confirmation, so exactly two puts are counted.
  f_.fake().With([](FakeState& s) { s.creations.only_reps = {"1920le", "150sq"}; });
  const int64_t id = WaitingPhoto("partial.jpg");
  ASSERT_TRUE(f_.ImportAndUpload(id, observer_));
  const std::string n = std::to_string(CreatedId());
  const api::testing::CreatedMedium created = Created();
  ASSERT_TRUE(created.confirmed);
  std::vector<std::string> confirmed;
  for (const auto& [key, checksum] : *created.confirmed) confirmed.push_back(key);
  EXPECT_THAT(confirmed, UnorderedElementsAre(n + "/1920le", n + "/150sq"));
  EXPECT_EQ(f_.fake().With([](FakeState& s) { return s.storage.puts; }), 2);
  EXPECT_EQ(f_.Row(id).state, db::kUploadStateUploaded);
}

TEST_F(PhotoUploadTest, AnAddressForARepresentationNeverAnnouncedFailsBeforeAnyPut) {
  // The fake adds an address for "720p", which the set does not hold. The whole list of files is
  // built before the transfer starts, so the count of puts stays at 0 even though the other
  // addresses are good.
  f_.fake().With([](FakeState& s) { s.creations.extra_rep = "720p"; });
  const int64_t id = WaitingPhoto("extra.jpg");
  auto uploaded = f_.ImportAndUpload(id, observer_);
  ASSERT_FALSE(uploaded);
  EXPECT_EQ(uploaded.error().Message(),
            "upload address for representation 720p that was not announced");
  EXPECT_EQ(f_.fake().With([](FakeState& s) { return s.storage.puts; }), 0);
  EXPECT_EQ(f_.Row(id).state, db::kUploadStatePending);
  EXPECT_THAT(f_.LeftOnDisk(), IsEmpty());
}

// Whatever the service answers, a failed attempt leaves the medium queued for the next
// run, also when the service says it holds the medium already or confirms without naming
// one, and no reader stays open and no rendered file stays behind.
TEST(PhotoUploadRefusalTest, EveryRefusalLeavesTheMediumQueuedAndNothingOnDisk) {
  // One refusal: which requests fail and how, and a part of the message that the upload must end
  // with. An empty path stands for the puts to storage, which are refused through the fake's
  // storage state instead of a fault on a path.
  struct Case {
    std::string name;
    std::string method;
    std::string path;
    std::vector<int> nth;
    int status;
    std::string error;
  };
  // A confirmation is tried up to three times, so the cases that must fail for good refuse
  // requests 1, 2 and 3. The reply without a medium is set for the first request alone: a second
  // try would succeed, so this case also shows that such a reply is not asked for again.
  const Case cases[] = {
      {"create409", "POST", "/api/v1/media", {1}, 409, "the service already holds this medium"},
      {"create507", "POST", "/api/v1/media", {1}, 507, "storage quota exceeded"},
      {"create500", "POST", "/api/v1/media", {1}, 500, "failed to create media for"},
      {"confirm409",
       "PUT",
       "/api/v1/media/confirm-upload",
       {1, 2, 3},
       409,
       ": the service already holds this medium"},
      {"confirmedWithoutMedium",
       "PUT",
       "/api/v1/media/confirm-upload",
       {1},
       200,
       ": the reply holds no medium"},
      {"confirm507",
       "PUT",
       "/api/v1/media/confirm-upload",
       {1, 2, 3},
       507,
       "failed to confirm media for"},
      {"put503", "PUT", "", {}, 503, "failed to upload media for"},
  };
  for (const Case& c : cases) {
    // A new fixture for each case starts the request counts at zero and keeps one case's files out
    // of the next one's checks.
    testing::UploadFixture f;
    testing::RecordingUploadObserver observer;
    if (c.path.empty()) {
      // The number just has to exceed the tries that the upload makes, so that no put ever
      // succeeds.
      f.fake().With([](FakeState& s) { s.storage.refuse_first_puts = 1000; });
    } else {
      Fail(f, c.method, c.path, c.nth, c.status);
    }
    const int64_t id = upload::WaitingPhoto(f, c.name + ".jpg");
    auto uploaded = f.ImportAndUpload(id, observer);
    ASSERT_FALSE(uploaded) << c.name;
    EXPECT_THAT(uploaded.error().Message(), HasSubstr(c.error)) << c.name;
    EXPECT_EQ(f.Row(id).state, db::kUploadStatePending) << c.name;
    EXPECT_TRUE(f.Row(id).remote_id == std::nullopt) << c.name;
    // rfind with position 0 matches at the start only, so this asks for a call that begins with
    // "Error <id>", whatever message follows.
    EXPECT_EQ(observer.Calls().back().rfind("Error " + std::to_string(id), 0), 0u) << c.name;
    // The quota error is checked by kind for the creation; for a 507 on the confirmation the
    // message alone is compared.
    if (c.status == 507 && c.path == "/api/v1/media") {
      EXPECT_TRUE(uploaded.error().Is(ErrStorageQuotaExceeded()));
    }
    EXPECT_THAT(f.LeftOnDisk(), IsEmpty()) << c.name;
    // Checked while the fixture still lives, so a reader left open by the failed upload would show
    // up here.
    EXPECT_THAT(OpenFilesBelow(f.data_dir()), IsEmpty()) << c.name;
  }
}

// A 409 to the creation says that the service holds the content, not which of its media
// that is: the row stays queued and the failure is told, until a pull has brought the
// service's medium with the same hashes, into which the next attempt folds the row instead
// of asking again.
TEST_F(PhotoUploadTest, AMediumTheServiceHoldsStaysUntilAPullBringsTheServicesCopy) {
  // Only the first creation is refused. A second one would succeed and be counted, which the last
  // check of the test rules out.
  Fail(f_, "POST", "/api/v1/media", {1}, 409);
  const int64_t id = WaitingPhoto("held.jpg");
  const std::string reference = f_.Row(id).local_reference.value();
  auto refused = f_.ImportAndUpload(id, observer_);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(ErrAlreadyOnService()));
  EXPECT_EQ(observer_.Calls().back().rfind("Error " + std::to_string(id), 0), 0u);
  const db::Medium kept = f_.Row(id);
  EXPECT_EQ(kept.state, db::kUploadStatePending);
  // The pulled medium below is built from these three values, and the hashes are what lets the
  // next attempt recognize it as the same content.
  ASSERT_TRUE(kept.xxh3 && kept.sha1 && kept.meta_data);

  // The service's medium as a pull stores it.
  const db::Medium pulled =
      f_.repo()
          .InsertRemoteMedia(base::Context(),
                             db::RemoteMedium{.remote_id = "777",
                                              .file_name = "held.jpg",
                                              .ts = kept.ts,
                                              .sha1 = *kept.sha1,
                                              .xxh3 = static_cast<uint64_t>(*kept.xxh3),
                                              .meta_data = *kept.meta_data})
          .value();
  // The second attempt succeeds without uploading: the waiting row disappears, and its local
  // reference moves to the pulled row.
  ASSERT_TRUE(f_.ImportAndUpload(id, observer_));
  EXPECT_FALSE(f_.Exists(id));
  EXPECT_EQ(f_.Row(pulled.id).local_reference, reference);
  EXPECT_THAT(RequestLines(), ::testing::Contains("POST /api/v1/media").Times(1));
}

TEST_F(PhotoUploadTest, AConfirmationThatFailsTwiceIsTriedAgainAtOnce) {
  // Two refusals use up all but the last of the three tries.
  Fail(f_, "PUT", "/api/v1/media/confirm-upload", {1, 2}, 500);
  const int64_t id = WaitingPhoto("third.jpg");
  ASSERT_TRUE(f_.ImportAndUpload(id, observer_));
  EXPECT_EQ(f_.Row(id).state, db::kUploadStateUploaded);
  EXPECT_THAT(RequestLines(), ::testing::Contains("PUT /api/v1/media/confirm-upload").Times(3));
  // The library's clock records sleeps, so an empty list shows that no wait was put between the
  // tries.
  EXPECT_THAT(f_.library().clock().Sleeps(), IsEmpty());
}

TEST_F(PhotoUploadTest, WithoutTheCollectionKeyNothingIsAskedOrTold) {
  ASSERT_TRUE(f_.repo().SetSetting(base::Context(), "defaultCollectionKey", ""));
  const int64_t id = WaitingPhoto("nokey.jpg");
  auto uploaded = f_.ImportAndUpload(id, observer_);
  ASSERT_FALSE(uploaded);
  EXPECT_EQ(uploaded.error().Message(), "invalid collection id or collection key");
  // The observer hears the error and no "Processing" before it: the check comes ahead of both the
  // first notice and the first request.
  EXPECT_THAT(observer_.Calls(), ElementsAre("Error " + std::to_string(id) +
                                             ": invalid collection id or collection key"));
  EXPECT_THAT(RequestLines(), IsEmpty());
}

TEST_F(PhotoUploadTest, ACancelledUploadDoesNotCountAgainstItsMedium) {
  const int64_t id = WaitingPhoto("closing.jpg");
  base::CancellableContext closing = base::WithCancel(base::Context());
  // Cancelled before the upload begins, so the failure comes from the context and not from the
  // service.
  closing.cancel();
  auto uploaded = UploadImported(id, closing.ctx);
  ASSERT_FALSE(uploaded);
  EXPECT_FALSE(CountsAgainstMedium(closing.ctx, uploaded.error()));
  // The counterpart: under a context that is still live, an ordinary failure does count.
  EXPECT_TRUE(CountsAgainstMedium(base::Context(), base::Error("failed to create media")));
  EXPECT_EQ(f_.Row(id).state, db::kUploadStatePending);
}

// The service confirms the medium while the run is being cancelled: the answer is still
// awaited and recorded, so that the next run does not upload the medium a second time.
TEST_F(PhotoUploadTest, ACancellationDuringTheConfirmationKeepsWhatTheServiceConfirmed) {
  // `applied` makes the fake carry out the confirmation, and the delay holds back its answer for
  // two seconds. That is the window in which the other thread cancels the run.
  f_.fake().With([](FakeState& s) {
    s.faults.Add("PUT", "/api/v1/media/confirm-upload", 1,
                 Fault{.delay = base::seconds(2), .applied = true});
  });
  const int64_t id = WaitingPhoto("late.jpg");
  base::CancellableContext run = base::WithCancel(base::Context());
  // Waits until the fake has seen the confirmation request and only then cancels; an earlier
  // cancellation would stop the upload before there is anything to keep. The limit of 60 seconds
  // lets the thread end even if that request never comes.
  std::thread canceller([&] {
    const auto confirming = [&] {
      return ::testing::Matches(::testing::Contains("PUT /api/v1/media/confirm-upload"))(
          RequestLines());
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!confirming() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    run.cancel();
  });
  (void)UploadImported(id, run.ctx);
  // The thread uses `run` and the fixture by reference, so it must end before they go. The result
  // of the upload is ignored because the recorded row is what matters here.
  canceller.join();
  ASSERT_TRUE(Created().confirmed);
  EXPECT_EQ(f_.Row(id).remote_id, std::to_string(CreatedId()));
}

// The format tells a live or motion photo without a separate video original.
TEST(PhotoUploadRequestTest, FormatAndRatioFollowTheSetAndTheRecord) {
  struct Case {
    api::MediaType type;
    bool live_orig;
    int16_t format;
  };
  // Only a live photo whose set lacks "live_orig" gets format 1; a plain photo lacks that part too
  // and stays at 0.
  const Case cases[] = {{api::MediaType::kPhoto, false, 0},
                        {api::MediaType::kLive, true, 0},
                        {api::MediaType::kLive, false, 1}};
  // One key serves as both medium and collection key, since nothing is opened again here.
  const crypto::Bytes key(32, 7);
  for (const Case& c : cases) {
    platform::UploadSet set;
    set["orig"] = testing::OpenMemory("photo bytes");
    if (c.live_orig) set["live_orig"] = testing::OpenMemory("video");
    PhotoPreProcessResult p{.meta_data = {.height = 3000, .width = 4000},
                            .file_map = std::make_shared<RenderedSet>(std::move(set))};
    auto request = PreparePhotoUploadRequest(p, api::ID(5), key, key, c.type);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->format, c.format);
    // "photo bytes" is 11 bytes long, and sealing adds 28, so 39 is announced.
    EXPECT_EQ(request->upload_sizes.at("orig"), 11 + 28);
    EXPECT_THAT(api::testing::WireJson(*request), HasSubstr(R"("aspectRatio":1.3333334)"));
  }
}

}  // namespace
}  // namespace brendolax::upload
