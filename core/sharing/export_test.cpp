#include "core/sharing/export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/api/testing/stateful_fake.h"
#include "core/crypto/hash.h"
#include "core/db/queries/medium.h"
#include "core/sharing/export_files.h"
#include "core/sharing/export_names.h"
#include "core/sharing/testing/export_fixture.h"

using namespace std::string_literals;

namespace brendolax::sharing {
namespace {

namespace fs = std::filesystem;
using api::MediaStatus;
using api::MediaType;
using api::testing::FakeState;
using base::testing::ReadFile;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

unsigned Mode(const std::string &path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 0777;
}

class ExportTest : public ::testing::Test {
protected:
  base::Result<DownloadReport> Export(const std::string &target) {
    f_.observer().calls.clear();
    return f_.exporter().ExportCtx(f_.ctx(), target, f_.observer());
  }
  std::string Media(api::ID id, const std::string &extension) {
    return "media/" + id.String() + extension;
  }
  // What a media folder must hold: every file as the fake serves it.
  void ExpectWholeFiles(const std::string &target) {
    for (const auto &[path, content] : f_.files()) {
      EXPECT_EQ(ReadFile(target + "/" + path), content) << path;
    }
    for (const auto &e : fs::directory_iterator(target + "/media")) {
      EXPECT_TRUE(f_.files().contains("media/" + e.path().filename().string()))
          << e.path();
    }
  }

  int StorageRequests() {
    int count = 0;
    for (const std::string &line : f_.fake().service().RequestLines()) {
      count += line.find(api::testing::kFakeStoragePath) != std::string::npos;
    }
    return count;
  }

  testing::ExportFixture f_;
};

TEST_F(ExportTest, EachFileIsWrittenOnceAndLinkedOnceIntoItsFolders) {
  const api::ID rome = f_.Album("Trips|||Rome"),
                paris = f_.Album("|||Trips|||Paris");
  const api::ID first =
      f_.Serve({.name = "IMG_0001.HEIC", .content = "first photo"});
  const api::ID twin =
      f_.Serve({.name = "IMG_0001.HEIC", .content = "another photo"});
  const api::ID live = f_.Serve({.name = "IMG_0002.HEIC",
                                 .content = "still",
                                 .type = MediaType::kLive,
                                 .video = "moving"});
  const api::ID motion = f_.Serve({.name = "MVIMG.jpg",
                                   .content = "motion",
                                   .type = MediaType::kLive,
                                   .format = 1});
  const api::ID bare = f_.Serve({.name = "scan", .content = "no extension"});
  const api::ID trashed = f_.Serve({.name = "old.png",
                                    .content = "binned",
                                    .status = MediaStatus::kTrashed});
  for (const api::ID medium : {first, twin, live, motion})
    f_.Member(rome, medium);
  f_.Member(paris, trashed);
  f_.Member(rome, trashed);

  const auto report = Export(f_.target());
  ASSERT_TRUE(report) << report.error().Message();
  const std::string t = f_.target() + "/";
  EXPECT_THAT(
      report->downloaded_paths,
      UnorderedElementsAre(t + Media(first, ".HEIC"), t + Media(twin, ".HEIC"),
                           t + Media(live, ".HEIC"), t + Media(live, ".MOV"),
                           t + Media(motion, ".jpg"), t + Media(bare, ""),
                           t + Media(trashed, ".png")));
  EXPECT_EQ(report->downloaded_ids.size(), 6);
  EXPECT_THAT(report->failed_ids, IsEmpty());
  EXPECT_EQ(f_.observer().calls.front(), "total 6");
  EXPECT_EQ(f_.observer().calls.back(), "finished 6");
  ExpectWholeFiles(f_.target());

  // The second medium of a name takes its service id before it; a trashed
  // medium is in the trash once, whatever the collections it is in.
  const std::map<std::string, std::string> links = {
      {"collections/Trips/Rome/IMG_0001.HEIC", Media(first, ".HEIC")},
      {"collections/Trips/Rome/" + twin.String() + "_IMG_0001.HEIC",
       Media(twin, ".HEIC")},
      {"collections/Trips/Rome/IMG_0002.HEIC", Media(live, ".HEIC")},
      {"collections/Trips/Rome/IMG_0002.MOV", Media(live, ".MOV")},
      {"collections/Trips/Rome/MVIMG.jpg", Media(motion, ".jpg")},
      {"collections/not in any collection/scan", Media(bare, "")},
      {"collections/Trash/old.png", Media(trashed, ".png")},
  };
  auto expected = links;
  for (const auto &[path, content] : f_.files())
    expected[path] = path;
  EXPECT_EQ(f_.Tree(f_.target()), expected);
  EXPECT_FALSE(fs::exists(t + "collections/Trips/Paris"));
  for (const std::string &folder :
       {"media", "collections", "collections/Trips/Rome"}) {
    EXPECT_EQ(Mode(t + folder), 0700u) << folder;
  }
  EXPECT_EQ(Mode(t + Media(first, ".HEIC")), 0600u);

  // A rerun adds no link; of a live photo whose video part is missing (as after
  // a failed download) only that part is fetched, and the medium stands in no
  // id list.
  fs::remove(t + Media(live, ".MOV"));
  fs::remove(t + "collections/Trips/Rome/IMG_0002.MOV");
  const auto again = Export(f_.target());
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_THAT(again->downloaded_paths, ElementsAre(t + Media(live, ".MOV")));
  EXPECT_THAT(again->downloaded_ids, IsEmpty());
  EXPECT_THAT(again->failed_ids, IsEmpty());
  EXPECT_EQ(f_.Tree(f_.target()), expected);
  EXPECT_EQ(fs::hard_link_count(t + Media(first, ".HEIC")), 2);
  EXPECT_EQ(fs::hard_link_count(t + Media(trashed, ".png")), 2);
}

TEST_F(ExportTest, AnExportInterruptedAtAnyFileEndsWholeWhenRunAgain) {
  const api::ID album = f_.Album("Album");
  std::vector<api::ID> media = {
      f_.Serve({.name = "a.jpg", .content = std::string(3000, 'a')}),
      f_.Serve({.name = "a.jpg", .content = std::string(2000, 'b')}),
      f_.Serve({.name = "c.heic",
                .content = "c",
                .type = MediaType::kLive,
                .video = "v"}),
      f_.Serve({.name = "d", .content = "d"}),
  };
  for (const api::ID medium : media)
    f_.Member(album, medium);
  f_.Pull();
  const size_t files = f_.files().size();

  for (size_t nth = 1; nth <= files; ++nth) {
    SCOPED_TRACE(nth);
    const std::string target = f_.root() + "/run-" + std::to_string(nth);
    fs::create_directory(target);
    // The connection drops at the nth file the storage is asked for.
    const int asked = StorageRequests();
    f_.fake().With([&](FakeState &s) {
      s.faults.Add("GET", api::testing::kFakeStoragePath,
                   asked + static_cast<int>(nth), {.drop_connection = true});
    });
    const auto cut = Export(target);
    ASSERT_FALSE(cut);
    EXPECT_THAT(cut.error().Message(),
                AllOf(HasSubstr("failed to restore collections"),
                      HasSubstr("hard link")));
    // What a process killed while writing leaves.
    const std::string torn = target + "/" + f_.files().begin()->first;
    if (!fs::exists(torn))
      std::ofstream(PartPath(torn)) << "to";

    const auto again = Export(target);
    ASSERT_TRUE(again) << again.error().Message();
    EXPECT_THAT(again->downloaded_paths, Not(IsEmpty()));
    for (const api::ID medium : media) {
      const db::Medium row = *f_.sync().Row(medium);
      const std::string path =
          *ExportMediaPath(target, *row.remote_id, row.file_name);
      EXPECT_EQ(crypto::Xxh3(crypto::AsBytes(ReadFile(path))),
                static_cast<uint64_t>(*row.xxh3));
    }
    ExpectWholeFiles(target);
    for (const auto &[path, content] : f_.files()) {
      EXPECT_EQ(fs::hard_link_count(target + "/" + path), 2) << path;
    }
  }
}

} // namespace
} // namespace brendolax::sharing
