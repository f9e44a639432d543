// The upload of videos against the stateful fake: the chunks and stills announced, sent
// and confirmed, the answers that must fail before anything is sent, and the work
// directory that no way out leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/base/format.h"
#include "core/base/testing/temp_folder.h"
#include "core/upload/testing/upload_fixture.h"
#include "core/upload/upload_errors.h"

namespace brendolax::upload {
namespace {

namespace fs = std::filesystem;
using api::testing::FakeState;
using api::testing::Fault;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Writes a generated video and queues it without importing it. EXPECT is used because gtest's
// ASSERT macros need a function that returns void.
int64_t WaitingVideo(testing::UploadFixture& f, const std::string& name) {
  const std::string path = f.media_dir() + "/" + name;
  EXPECT_TRUE(testing::MakeVideo(path, 3, 320, 240));
  return f.AddWaiting(path, 1);
}

int Puts(testing::UploadFixture& f) {
  return f.fake().With([](FakeState& s) { return s.storage.puts; });
}

TEST(VideoUploadTest, AVideosChunksAndStillsAreSentAndConfirmed) {
  testing::UploadFixture f;
  testing::RecordingUploadObserver observer;
  const int64_t id = WaitingVideo(f, "walk.mp4");
  ASSERT_TRUE(f.ImportAndUpload(id, observer));

  // The lambda returns a copy of the only creation, so the checks below work on a snapshot and
  // need no further access to the fake's state.
  const auto [remote, created] = f.fake().With([](FakeState& s) {
    EXPECT_EQ(s.creations.media.size(), 1u);
    return *s.creations.media.begin();
  });
  const std::string n = std::to_string(remote);
  EXPECT_TRUE(created.video);
  EXPECT_EQ(created.type, api::MediaType::kVideo);
  EXPECT_EQ(created.format, 2);
  ASSERT_TRUE(created.confirmed) << "the fake refused the confirmation";
  const std::vector<api::Segment>& web = created.chunks.at("1920le");
  const std::vector<api::Segment>& orig = created.chunks.at("orig");
  EXPECT_EQ(orig.size(), web.size());
  EXPECT_EQ(web.at(0).duration, 0) << "the initialisation segment";
  // Every chunk of both lists and three still images must be confirmed: with four segments, and so
  // four raw parts, that makes 4 + 4 + 3 = 11 keys.
  EXPECT_EQ(created.confirmed->size(), web.size() + orig.size() + 3);
  // Chunks and stills are keyed differently: a chunk lies under "chunks/<rep>/" with a four-digit
  // number, a still directly under the medium's id.
  EXPECT_TRUE(created.confirmed->contains(n + "/chunks/orig/0000"));
  EXPECT_TRUE(created.confirmed->contains(n + "/150sq"));

  // The parts of "orig", opened with the medium key, are the imported file.
  std::string joined;
  f.fake().With([&](FakeState& s) {
    for (size_t i = 0; i < orig.size(); ++i) {
      auto part = s.storage.Open(base::Sprintf("%s/chunks/orig/%04d", n, i), created.medium_key);
      // A failed ASSERT leaves only this lambda, not the test; the joined bytes then stay short
      // and the comparison below fails as well.
      ASSERT_TRUE(part) << i;
      joined.append(part->begin(), part->end());
    }
  });
  EXPECT_EQ(joined, base::testing::ReadFile(f.media_dir() + "/walk.mp4"));

  EXPECT_EQ(f.Row(id).state, db::kUploadStateUploaded);
  EXPECT_EQ(f.Row(id).remote_id, n);
  // Success must be the last thing the observer hears, with the local id and not the remote one.
  EXPECT_EQ(observer.Calls().back(), "Uploaded " + std::to_string(id));
  EXPECT_FALSE(fs::exists(VideoWorkDirectory(f.data_dir(), id)));
  EXPECT_THAT(f.LeftOnDisk(), IsEmpty());
}

// Answers that the client cannot follow fail at once, before a file leaves; a refused
// creation too, the service holding the medium already among them. The medium stays
// queued, and nothing of the attempt stays on disk.
TEST(VideoUploadTest, EveryRefusedCreationLeavesNothingOnDisk) {
  // The script changes the fake's state before the upload starts; the error is a part of the
  // message that the upload must then return.
  struct Case {
    std::string name;
    std::function<void(FakeState&)> script;
    std::string error;
  };
  // The first three cases let the creation succeed but spoil its upload addresses: too few for a
  // chunk list, none for an announced still, one for a name never announced. The last two have the
  // creation request itself refused, with status 507 or 409.
  const Case cases[] = {
      {"short", [](FakeState& s) { s.creations.short_chunk_list = "orig"; },
       "upload addresses for the"},
      {"nopreview",
       [](FakeState& s) {
         s.creations.only_reps = {"1920le", "250h"};
       },
       "the service gave no upload address for preview 150sq"},
      {"extra", [](FakeState& s) { s.creations.extra_rep = "720p"; },
       "upload address for preview 720p that was not announced"},
      {"quota",
       [](FakeState& s) { s.faults.Add("POST", "/api/v1/media/video", 1, Fault{.status = 507}); },
       "storage quota exceeded"},
      {"held",
       [](FakeState& s) { s.faults.Add("POST", "/api/v1/media/video", 1, Fault{.status = 409}); },
       "the service already holds this medium"},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case keeps the count of puts at zero and the scripted faults of one
    // case out of the next.
    testing::UploadFixture f;
    testing::RecordingUploadObserver observer;
    f.fake().With(c.script);
    const int64_t id = WaitingVideo(f, c.name + ".mp4");
    auto uploaded = f.ImportAndUpload(id, observer);
    // Checked before the ASSERT below, so files sent by mistake are reported even when the upload
    // wrongly succeeds.
    EXPECT_EQ(Puts(f), 0) << c.name;
    ASSERT_FALSE(uploaded) << c.name;
    EXPECT_THAT(uploaded.error().Message(), HasSubstr(c.error)) << c.name;
    EXPECT_EQ(f.Row(id).state, db::kUploadStatePending) << c.name;
    // Exactly one error report: a failure passed up through several layers must not be told to the
    // observer twice.
    EXPECT_THAT(observer.Calls(), ::testing::Contains(HasSubstr("Error")).Times(1)) << c.name;
    // Running out of quota must also be recognisable by its error value, so that callers need not
    // compare message text.
    if (c.name == "quota") {
      EXPECT_TRUE(uploaded.error().Is(ErrStorageQuotaExceeded()));
    }
    EXPECT_FALSE(fs::exists(VideoWorkDirectory(f.data_dir(), id))) << c.name;
    EXPECT_THAT(f.LeftOnDisk(), IsEmpty()) << c.name;
  }
}

// A confirmation that says the service holds the video already, or that names no medium,
// leaves the video queued and says so, until a pull brings the service's medium.
TEST(VideoUploadTest, AConfirmationThatNamesNoMediumLeavesTheVideoQueued) {
  struct Case {
    std::string name;
    // Which of the confirmation requests, counted from 1, get the scripted status.
    std::vector<int> nth;
    int status;
    std::string error;
  };
  // The 409 is set for the first three requests, so a repeated confirmation meets the same answer.
  // For the 200 one is enough: its status reads as success, and the missing medium must fail the
  // upload at once, since a second request would get the fake's normal reply.
  const Case cases[] = {{"held", {1, 2, 3}, 409, ": the service already holds this medium"},
                        {"nameless", {1}, 200, ": the reply holds no medium"}};
  for (const Case& c : cases) {
    testing::UploadFixture f;
    testing::RecordingUploadObserver observer;
    f.fake().With([&](FakeState& s) {
      for (int n : c.nth)
        s.faults.Add("PUT", "/api/v1/media/confirm-upload", n, {.status = c.status});
    });
    const int64_t id = WaitingVideo(f, c.name + ".mp4");
    auto uploaded = f.ImportAndUpload(id, observer);
    ASSERT_FALSE(uploaded) << c.name;
    // The expected text starts with a colon, so the message must put some context in front of the
    // cause.
    EXPECT_THAT(uploaded.error().Message(), HasSubstr(c.error)) << c.name;
    EXPECT_TRUE(f.Exists(id)) << c.name;
    EXPECT_EQ(f.Row(id).state, db::kUploadStatePending) << c.name;
    // rfind with position 0 can match only at the very start, so this tests that the last call
    // begins with "Error" and the local id.
    EXPECT_EQ(observer.Calls().back().rfind("Error " + std::to_string(id), 0), 0u) << c.name;
    EXPECT_FALSE(fs::exists(VideoWorkDirectory(f.data_dir(), id))) << c.name;
  }
}

TEST(UploadMediaItemTest, AnUnknownTypeFailsWithoutTellingTheObserver) {
  testing::UploadFixture f;
  testing::RecordingUploadObserver observer;
  const std::string path = f.media_dir() + "/odd.bin";
  std::ofstream(path) << "odd";
  // Type 3 stands for no supported kind here, whereas the videos above are queued with type 1.
  const int64_t id = f.AddWaiting(path, 3);
  db::Medium row = f.Row(id);
  auto source = f.service().PrepareUploadSource(id, path);
  ASSERT_TRUE(source);
  // Called directly, without the import step, so that the row reaches the choice by type with its
  // unknown value. The row is passed as a modifiable object, which is why its reference is checked
  // again at the end.
  auto uploaded = f.service().UploadMediaItem(base::Context(), row, observer, *source);
  ASSERT_FALSE(uploaded);
  EXPECT_EQ(uploaded.error().Message(),
            "file " + path +
                " is not supported, supported formats include: jpg, jpeg, png, gif, heic, webp, "
                "heif, heifs, heics, avci, avcs, hif, tiff, tif");
  // Neither a start nor an error may be reported: the type is refused before the observer is told
  // anything.
  EXPECT_THAT(observer.Calls(), IsEmpty());
  EXPECT_EQ(row.local_reference, path);
}

TEST(UploadMediaItemTest, AVideosWorkDirectoryIsNamedByItsId) {
  // The id is padded to at least six digits but not cut: 7 becomes 000007, while the eight digits
  // of 12345678 stay whole, so two ids cannot share a directory.
  EXPECT_EQ(VideoWorkDirectory("/data", 7), "/data/uploads/000007");
  EXPECT_EQ(VideoWorkDirectory("/data", 12345678), "/data/uploads/12345678");
}

}  // namespace
}  // namespace brendolax::upload
