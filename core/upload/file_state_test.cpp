// A photo whose file changes while it is imported and uploaded, on the desktop host with
// real files against the stateful fake: the service holds nothing of it or the whole of
// its last version, never a mix or a prefix, and the medium stays queued until a later
// upload reads it whole.
#include "core/upload/file_state.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/base/format.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/media_fixtures.h"
#include "core/platform/testing/zip_fixture.h"
#include "core/upload/testing/upload_fixture.h"
#include "core/upload/upload_errors.h"

namespace brendolax::upload {
namespace {

using api::testing::FakeState;
using base::testing::ReadFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr size_t kKiB = 1024;

// Bytes that differ with `seed`, for a file's tail after its JPEG, which decoders pass over.
std::string Filler(size_t n, char seed) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
  return bytes;
}

void WriteAll(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

void Append(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::app) << content;
}

// Writes `content` over the file's last bytes, in place.
void OverwriteEnd(const std::string& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  ASSERT_EQ(
      ::pwrite(fd, content.data(), content.size(), st.st_size - static_cast<off_t>(content.size())),
      static_cast<ssize_t>(content.size()));
  ::close(fd);
}

// Gives the file the modification time of an hour ago, as a file that had stood still that
// long: any write from now on gives it another one, whatever the clock's granularity.
void StandStill(const std::string& path) {
  struct timespec times[2];
  ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &times[0]), 0);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A photo of 400 × 300 at `path`, with a tail of `tail` bytes: what a camera's file holds
// besides its image. Returns the file's content.
std::string Photo(const std::string& path, size_t tail, char seed) {
  EXPECT_TRUE(platform::testing::MakeJpeg(path, 400, 300));
  const std::string content = ReadFile(path) + Filler(tail, seed);
  WriteAll(path, content);
  return content;
}

// The originals of the media the service confirmed, opened with their keys: a photo's
// file, or a video's parts joined.
std::vector<std::string> ConfirmedOriginals(testing::UploadFixture& f) {
  return f.fake().With([](FakeState& s) {
    std::vector<std::string> originals;
    for (const auto& [id, medium] : s.creations.media) {
      if (!medium.confirmed) continue;
      std::vector<std::string> names = {std::to_string(id) + "/orig"};
      if (medium.video) {
        names.clear();
        for (size_t i = 0; i < medium.chunks.at("orig").size(); ++i) {
          names.push_back(base::Sprintf("%d/chunks/orig/%04d", id, i));
        }
      }
      std::string original;
      for (const std::string& name : names) {
        auto opened = s.storage.Open(name, medium.medium_key);
        if (opened) original.append(opened->begin(), opened->end());
      }
      originals.push_back(original);
    }
    return originals;
  });
}

// Changes the medium's file once, when the upload tells it `gate`: before the renditions
// are made, before the files are sent, or once all of them are sent.
class ChangingObserver : public testing::RecordingUploadObserver {
 public:
  ChangingObserver(std::string gate, std::function<void()> change)
      : gate_(std::move(gate)), change_(std::move(change)) {}

  void Processing(int64_t id) override {
    RecordingUploadObserver::Processing(id);
    At("Processing");
  }
  void Uploading(int64_t id) override {
    RecordingUploadObserver::Uploading(id);
    At("Uploading");
  }
  void Confirming(int64_t id) override {
    RecordingUploadObserver::Confirming(id);
    At("Confirming");
  }

 private:
  void At(std::string_view call) {
    if (call == gate_ && change_) std::exchange(change_, {})();
  }
  std::string gate_;
  std::function<void()> change_;
};

// After a refused upload the medium waits, nothing went up, and the next upload sends the file
// as it now stands.
void ExpectQueuedThenUploadedWhole(testing::UploadFixture& f, int64_t id, const std::string& path) {
  EXPECT_EQ(f.Row(id).state, db::kUploadStatePending);
  EXPECT_FALSE(f.Row(id).remote_id);
  EXPECT_THAT(ConfirmedOriginals(f), IsEmpty());

  testing::RecordingUploadObserver observer;
  ASSERT_TRUE(f.ImportAndUpload(id, observer));
  EXPECT_THAT(ConfirmedOriginals(f), ElementsAre(ReadFile(path)));
  EXPECT_EQ(f.Row(id).state, db::kUploadStateUploaded);
}

TEST(ChangingFileTest, AFileChangedBeforeItsConfirmationStaysQueuedAndGoesUpWholeLater) {
  struct Change {
    const char* name;
    std::function<void(const std::string& path)> apply;
  };
  const Change changes[] = {
      {"grows as its copy goes on",
       [](const std::string& path) { Append(path, Filler(200 * kKiB, 'g')); }},
      {"is saved over in place",
       [](const std::string& path) { OverwriteEnd(path, Filler(4 * kKiB, 's')); }},
      {"is saved over shorter",
       [](const std::string& path) {
         WriteAll(path, ReadFile(path).substr(0, ReadFile(path).size() - 100 * kKiB));
       }},
  };
  for (const char* gate : {"Processing", "Uploading", "Confirming"}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.name) + " at " + gate);
      testing::UploadFixture f;
      const std::string path = f.media_dir() + "/card1.jpg";
      Photo(path, 300 * kKiB, 'a');
      StandStill(path);
      const int64_t id = f.AddWaiting(path, 0);

      ChangingObserver changing(gate, [&] { change.apply(path); });
      const base::Result<> first = f.ImportAndUpload(id, changing);
      ASSERT_FALSE(first);
      EXPECT_FALSE(CountsAgainstMedium(base::Context(), first.error())) << first.error().Message();
      ExpectQueuedThenUploadedWhole(f, id, path);
    }
  }
}

// A video's parts go up one by one from its file: one that grows once they are sent is not
// confirmed either.
TEST(ChangingFileTest, AVideoThatGrowsOnceItsPartsAreSentStaysQueuedAndGoesUpWholeLater) {
  testing::UploadFixture f;
  const std::string path = f.media_dir() + "/walk.mp4";
  ASSERT_TRUE(testing::MakeVideo(path, 3, 320, 240));
  StandStill(path);
  const int64_t id = f.AddWaiting(path, 1);

  ChangingObserver changing("Confirming", [&] { Append(path, Filler(64 * kKiB, 'v')); });
  const base::Result<> first = f.ImportAndUpload(id, changing);
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().Is(ErrFileChanged())) << first.error().Message();
  ExpectQueuedThenUploadedWhole(f, id, path);
}

TEST(ChangingFileTest, TheImportRecordsTheVersionItReadAndRefusesOneThatChangedMeanwhile) {
  testing::UploadFixture f;
  const std::string path = f.media_dir() + "/a.jpg";
  const std::string content = Photo(path, 10 * kKiB, 'a');
  const int64_t id = f.AddWaiting(path, 0);
  ASSERT_TRUE(f.Import(id));
  const db::Medium imported = f.Row(id);
  EXPECT_EQ(imported.local_mtime_ns, ReadFileState(path)->modified_ns);
  EXPECT_EQ(imported.GetMetaData().value()->file_size, content.size());
  EXPECT_EQ(ChangedSinceImport(imported), false);

  // Read by the import, changed before it stored what it found.
  const std::string changing = f.media_dir() + "/b.jpg";
  Photo(changing, 10 * kKiB, 'b');
  const int64_t other = f.AddWaiting(changing, 0);
  f.sidecar().on_apply = [&] { Append(changing, "more"); };
  const auto refused = f.Import(other);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(ErrFileChanged())) << refused.error().Message();
  EXPECT_FALSE(f.Row(other).meta_data);
  EXPECT_FALSE(f.Row(other).local_mtime_ns);

  Append(path, "x");
  EXPECT_EQ(ChangedSinceImport(f.Row(id)), true);
}

// Wall time as the system tells it, and sleeps that return at once after the test's hook:
// what happens to the file while the import waits for it to stand still.
class WaitingClock : public base::Clock {
 public:
  explicit WaitingClock(base::Duration offset = {}) : offset_(offset) {}
  base::SteadyTime SteadyNow() override { return base::SystemClock().SteadyNow(); }
  base::Time Now() override { return base::Time::Now().Add(offset_); }
  void Sleep(base::Duration d) override {
    sleeps.push_back(d);
    if (during_sleep) during_sleep();
  }
  std::unique_ptr<base::Timer> AfterFunc(base::Duration d, std::function<void()> f) override {
    return base::SystemClock().AfterFunc(d, std::move(f));
  }

  std::function<void()> during_sleep;
  std::vector<base::Duration> sleeps;

 private:
  base::Duration offset_;
};

TEST(ChangingFileTest, AFileChangedMomentsAgoIsReadOnceItHasStoodStill) {
  {
    WaitingClock clock;
    testing::UploadFixture f(&clock);
    const std::string path = f.media_dir() + "/copied.jpg";
    Photo(path, kKiB, 'c');
    const int64_t id = f.AddWaiting(path, 0);
    ASSERT_TRUE(f.Import(id));
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_GT(clock.sleeps[0], base::Duration::zero());
    EXPECT_LE(clock.sleeps[0], kFileSettleTime);
  }
  {
    WaitingClock clock;
    testing::UploadFixture f(&clock);
    const std::string path = f.media_dir() + "/copying.jpg";
    Photo(path, kKiB, 'c');
    clock.during_sleep = [&] { Append(path, Filler(32 * kKiB, 'n')); };
    const int64_t id = f.AddWaiting(path, 0);
    const auto refused = f.Import(id);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().Is(ErrFileChanged())) << refused.error().Message();
    EXPECT_EQ(refused.error().Message(),
              path + " is still being written: it is read again at the next sync");
    const db::Medium row = f.Row(id);
    EXPECT_EQ(row.state, db::kUploadStatePending);
    EXPECT_FALSE(row.sha1);
    EXPECT_FALSE(row.xxh3);
  }
  // A change long before the clock's now, or so far after it that the clock must be wrong,
  // is not waited for; nor is a copy out of an archive, which only this program writes.
  for (const base::Duration offset : {std::chrono::hours(1), -std::chrono::hours(1)}) {
    WaitingClock clock(offset);
    testing::UploadFixture f(&clock);
    const std::string path = f.media_dir() + "/old.jpg";
    Photo(path, kKiB, 'o');
    ASSERT_TRUE(f.Import(f.AddWaiting(path, 0)));
    EXPECT_THAT(clock.sleeps, IsEmpty());
  }
  WaitingClock clock;
  testing::UploadFixture f(&clock);
  const std::string photo = f.media_dir() + "/in.jpg";
  const std::string archive = f.media_dir() + "/takeout.zip";
  platform::testing::WriteZip(archive, {{"Takeout/a.jpg", Photo(photo, kKiB, 'z')}});
  StandStill(archive);
  ASSERT_TRUE(f.Import(f.AddWaiting(archive + "/Takeout/a.jpg", 0)));
  EXPECT_THAT(clock.sleeps, IsEmpty());
}

}  // namespace
}  // namespace brendolax::upload
