/*
 * Runs whole exports against a stateful fake of the service and inspects the folder they leave.
 * Media and albums are put into the fake, the export downloads files into media and hard-links
 * them into collections, and the tests compare the tree, the report, the observer's calls and the
 * log. Further tests rerun an export after a dropped connection, cancel one midway, feed it
 * hostile names and block its paths with other entries. The last ones cover path lookups and the
 * size estimate, with rows inserted straight into the library.
 */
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
using ::testing::_;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// Looks at the entry itself, not at what a link leads to. If the query fails, st stays zeroed and
// the result is 0, which matches none of the modes expected here.
unsigned Mode(const std::string &path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Lists one level only and in no fixed order, so the tests compare its size, its emptiness or a
// single entry.
std::vector<std::string> Entries(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  return names;
}

class ExportTest : public ::testing::Test {
 protected:
  // Clears the observer first, so that after a rerun its calls are those of the last export alone.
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
    // The other direction of the check: an entry the fake does not serve, such as a leftover part
    // file, fails here.
    for (const auto &e : fs::directory_iterator(target + "/media")) {
      EXPECT_TRUE(f_.files().contains("media/" + e.path().filename().string())) << e.path();
    }
  }

  // Counts over all request lines the fake has recorded, not just those of the last export.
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
  // The two stored names differ in their leading separator, which must not show in the folders.
  const api::ID rome = f_.Album("Trips|||Rome"), paris = f_.Album("|||Trips|||Paris");
  const api::ID first = f_.Serve({.name = "IMG_0001.HEIC", .content = "first photo"});
  const api::ID twin = f_.Serve({.name = "IMG_0001.HEIC", .content = "another photo"});
  const api::ID live = f_.Serve(
      {.name = "IMG_0002.HEIC", .content = "still", .type = MediaType::kLive, .video = "moving"});
  // A live medium of format 1 keeps everything in one file: the expected paths below hold its .jpg
  // and no .MOV.
  const api::ID motion =
      f_.Serve({.name = "MVIMG.jpg", .content = "motion", .type = MediaType::kLive, .format = 1});
  const api::ID bare = f_.Serve({.name = "scan", .content = "no extension"});
  const api::ID trashed =
      f_.Serve({.name = "old.png", .content = "binned", .status = MediaStatus::kTrashed});
  for (const api::ID medium : {first, twin, live, motion}) f_.Member(rome, medium);
  f_.Member(paris, trashed);
  f_.Member(rome, trashed);

  const auto report = Export(f_.target());
  ASSERT_TRUE(report) << report.error().Message();
  const std::string t = f_.target() + "/";
  EXPECT_THAT(report->downloaded_paths,
              UnorderedElementsAre(t + Media(first, ".HEIC"), t + Media(twin, ".HEIC"),
                                   t + Media(live, ".HEIC"), t + Media(live, ".MOV"),
                                   t + Media(motion, ".jpg"), t + Media(bare, ""),
                                   t + Media(trashed, ".png")));
  // Six media but seven paths, since the live photo's video part is a file without an id of its
  // own.
  EXPECT_EQ(report->downloaded_ids.size(), 6);
  EXPECT_THAT(report->failed_ids, IsEmpty());
  EXPECT_EQ(f_.observer().calls.front(), "total 6");
  EXPECT_EQ(f_.observer().calls.back(), "finished 6");
  ExpectWholeFiles(f_.target());

  // The second medium of a name takes its service id before it; a trashed
  // medium is in the trash once, whatever the collections it is in.
  const std::map<std::string, std::string> links = {
      {"collections/Trips/Rome/IMG_0001.HEIC", Media(first, ".HEIC")},
      {"collections/Trips/Rome/" + twin.String() + "_IMG_0001.HEIC", Media(twin, ".HEIC")},
      {"collections/Trips/Rome/IMG_0002.HEIC", Media(live, ".HEIC")},
      {"collections/Trips/Rome/IMG_0002.MOV", Media(live, ".MOV")},
      {"collections/Trips/Rome/MVIMG.jpg", Media(motion, ".jpg")},
      {"collections/not in any collection/scan", Media(bare, "")},
      {"collections/Trash/old.png", Media(trashed, ".png")},
  };
  // Each media file is added as an entry that maps to itself, so the comparison covers the whole
  // tree and an unexpected file or link fails it.
  auto expected = links;
  for (const auto &[path, content] : f_.files()) expected[path] = path;
  EXPECT_EQ(f_.Tree(f_.target()), expected);
  // The only member of this album is trashed and linked under Trash, so no folder is made for the
  // album.
  EXPECT_FALSE(fs::exists(t + "collections/Trips/Paris"));
  for (const char *folder : {"media", "collections", "collections/Trips/Rome"}) {
    EXPECT_EQ(Mode(t + folder), 0700u) << folder;
  }
  EXPECT_EQ(Mode(t + Media(first, ".HEIC")), 0600u);

  // A rerun adds no link; of a live photo whose video part is missing (as after
  // a failed download) only that part is fetched, and the medium stands in no
  // id list.
  fs::remove(t + Media(live, ".MOV"));
  // The link has to go too. It is a second name of the old file, and the new download is another
  // inode, so LinkOnce would find the name taken.
  fs::remove(t + "collections/Trips/Rome/IMG_0002.MOV");
  const auto again = Export(f_.target());
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_THAT(again->downloaded_paths, ElementsAre(t + Media(live, ".MOV")));
  // The photo itself was skipped, so the run reports a path but no id.
  EXPECT_THAT(again->downloaded_ids, IsEmpty());
  EXPECT_THAT(again->failed_ids, IsEmpty());
  EXPECT_EQ(f_.Tree(f_.target()), expected);
  // One name in media and one in a collection folder make two; a link added again under another
  // name would make three.
  EXPECT_EQ(fs::hard_link_count(t + Media(first, ".HEIC")), 2);
  EXPECT_EQ(fs::hard_link_count(t + Media(trashed, ".png")), 2);
}

// Drops the connection at each file in turn, each time into a fresh target, and expects a second
// export to complete the folder without help.
TEST_F(ExportTest, AnExportInterruptedAtAnyFileEndsWholeWhenRunAgain) {
  const api::ID album = f_.Album("Album");
  std::vector<api::ID> media = {
      f_.Serve({.name = "a.jpg", .content = std::string(3000, 'a')}),
      f_.Serve({.name = "a.jpg", .content = std::string(2000, 'b')}),
      f_.Serve({.name = "c.heic", .content = "c", .type = MediaType::kLive, .video = "v"}),
      f_.Serve({.name = "d", .content = "d"}),
  };
  for (const api::ID medium : media) f_.Member(album, medium);
  f_.Pull();
  // Five files: one for each of the four media and the video part of the live photo.
  const size_t files = f_.files().size();

  for (size_t nth = 1; nth <= files; ++nth) {
    SCOPED_TRACE(nth);
    const std::string target = f_.root() + "/run-" + std::to_string(nth);
    fs::create_directory(target);
    // The connection drops at the nth file the storage is asked for.
    const int asked = StorageRequests();
    // The position of a fault counts the storage requests since the fake started, so those of
    // earlier rounds are added. With six asked before, round two drops the eighth.
    f_.fake().With([&](FakeState &s) {
      s.faults.Add("GET", api::testing::kFakeStoragePath, asked + static_cast<int>(nth),
                   {.drop_connection = true});
    });
    const auto cut = Export(target);
    ASSERT_FALSE(cut);
    // The error comes from the link step, not from the download: the run goes on past a failed
    // file and then has no source to link.
    EXPECT_THAT(cut.error().Message(),
                AllOf(HasSubstr("failed to restore collections"), HasSubstr("hard link")));
    // What a process killed while writing leaves.
    const std::string torn = target + "/" + f_.files().begin()->first;
    // Planted only where the whole file is missing. The rerun must write over these two bytes and
    // not take them for a finished download.
    if (!fs::exists(torn)) std::ofstream(PartPath(torn)) << "to";

    const auto again = Export(target);
    ASSERT_TRUE(again) << again.error().Message();
    EXPECT_THAT(again->downloaded_paths, Not(IsEmpty()));
    for (const api::ID medium : media) {
      const db::Medium row = *f_.sync().Row(medium);
      const std::string path = *ExportMediaPath(target, *row.remote_id, row.file_name);
      // The expected hash comes from the database row, a record apart from the contents that
      // ExpectWholeFiles compares.
      EXPECT_EQ(crypto::Xxh3(crypto::AsBytes(ReadFile(path))), static_cast<uint64_t>(*row.xxh3));
    }
    ExpectWholeFiles(target);
    for (const auto &[path, content] : f_.files()) {
      EXPECT_EQ(fs::hard_link_count(target + "/" + path), 2) << path;
    }
  }
}

// A cancel must neither lose a result nor leave partial files. Requests under way are cut off, and
// tasks not yet begun end at the context check in Download.
TEST_F(ExportTest, CancellingDuringTheDownloadsAnswersTheRestAndBuildsNoFolders) {
  const api::ID album = f_.Album("Album");
  for (int i = 0; i < 6; ++i) {
    f_.Member(album, f_.Serve({.name = "p" + std::to_string(i) + ".jpg", .content = "photo"}));
  }
  f_.Pull();
  // The storage answers the first file at once and holds every other until the
  // fake stops; the export is cancelled when the first result comes.
  f_.fake().With([&](FakeState &s) {
    for (int nth = 2; nth <= 6; ++nth) {
      s.faults.Add("GET", api::testing::kFakeStoragePath, nth, {.delay = std::chrono::minutes(1)});
    }
  });
  auto [ctx, cancel] = base::WithCancel(f_.ctx());
  // The observer's first message triggers the cancel, so it comes after one file is done while the
  // other requests are held.
  f_.observer().on_message = cancel;
  const auto cancelled = f_.exporter().Export(ctx, f_.target(), f_.observer());
  ASSERT_TRUE(cancelled) << cancelled.error().Message();
  // A cancelled export is not an error: the result holds a value, and that value is false.
  EXPECT_FALSE(*cancelled);
  // All six tasks are answered with a message, the five that did not finish included.
  EXPECT_EQ(std::count_if(f_.observer().calls.begin(), f_.observer().calls.end(),
                          [](const std::string &call) { return call.starts_with("message"); }),
            6);
  // The calls before it are the total and the first message, so the count of finished files stands
  // at one.
  EXPECT_EQ(f_.observer().calls[2], "finished 1");
  // One entry means that the downloads cut off left no part files behind.
  EXPECT_EQ(Entries(f_.target() + "/media").size(), 1);
  EXPECT_THAT(Entries(f_.target() + "/collections"), IsEmpty());
}

// Puts every hostile file name into every hostile album, 36 media in all, and checks that the
// export succeeds with nothing written beside the target.
TEST_F(ExportTest, HostileNamesFromTheServiceWriteNothingOutsideTheTarget) {
  const std::vector<std::string> albums = {
      "..", "|||..|||..|||..|||escape", "../../escape", "..\0|||..\0"s, ".\n", "/etc|||passwd",
  };
  const std::vector<std::string> names = {
      "../../../../escape.jpg", "..", ".", "/tmp/x.jpg", "..\0/../../y.jpg"s, "z.\x1b[2J",
  };
  for (const std::string &album_name : albums) {
    const api::ID album = f_.Album(album_name);
    for (const std::string &name : names)
      f_.Member(album, f_.Serve({.name = name, .content = name}));
  }
  const auto report = Export(f_.target());
  ASSERT_TRUE(report) << report.error().Message();
  EXPECT_EQ(report->downloaded_ids.size(), albums.size() * names.size());

  // The target is still the only entry of the root, so no name climbed out of it.
  EXPECT_THAT(Entries(f_.root()), ElementsAre("target"));
  const auto tree = f_.Tree(f_.target());
  // Every entry has to be a real name of a file in media, never a symbolic link.
  for (const auto &[path, file] : tree) {
    EXPECT_FALSE(fs::is_symlink(f_.target() + "/" + path)) << path;
    EXPECT_TRUE(file.starts_with("media/")) << path;
  }
  // From "|||..|||..|||..|||escape" the leading separator is dropped and each ".." becomes "_". Of
  // the file name only the part after the last slash is left.
  EXPECT_THAT(tree, Contains(Pair("collections/_/_/_/escape/escape.jpg", _)));
  // The album "/etc|||passwd" gives the folders "_etc" and "passwd", and "/tmp/x.jpg" is reduced
  // to "x.jpg".
  EXPECT_THAT(tree, Contains(Pair("collections/_etc/passwd/x.jpg", _)));
  // Each "..\0" piece becomes ".._", since the NUL is replaced before the test for a bare "..".
  EXPECT_THAT(tree, Contains(Pair("collections/.._/.._/y.jpg", _)));
}

// Whatever stands at a path and is not a regular file must make the export fail and must not be
// logged as already downloaded.
TEST_F(ExportTest, OnlyAMissingFileIsDownloadedAndAnEntryThatCannotBeTakenForTheFileFails) {
  struct Case {
    std::string name;
    // Puts something at the medium's export path (or its video part's).
    std::function<void(const std::string &path)> plant;
    std::string log;
    bool video = false;
  };
  const Case cases[] = {
      {"a folder", [](const std::string &p) { fs::create_directory(p); }, "is not a regular file"},
      {"a link to itself", [](const std::string &p) { fs::create_symlink(p, p); },
       "is not a regular file"},
      {"a folder at the video part", [](const std::string &p) { fs::create_directory(p); },
       "could not stat sidecar export path", true},
      {"a name too long", nullptr, "file name too long"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = f_.root() + "/" + c.name;
    fs::create_directory(target);
    // A case without a plant relies on its name alone: an extension of 301 bytes makes the system
    // refuse the path, which is an error and not an absent file.
    const api::ID medium =
        c.plant
            ? f_.Serve({.name = "x.jpg", .content = "x", .type = MediaType::kLive, .video = "v"})
            : f_.Serve({.name = "x." + std::string(300, 'j'), .content = "x"});
    f_.Pull();
    fs::create_directories(target + "/media");
    if (c.plant) c.plant(target + "/" + Media(medium, c.video ? ".MOV" : ".jpg"));
    const std::string before = f_.sync().log().Text();
    ASSERT_FALSE(Export(target));
    // The log grows over all cases, so only the text this export added is searched.
    const std::string logged = f_.sync().log().Text().substr(before.size());
    const std::string id = "id=" + std::to_string(f_.LocalId(medium));
    EXPECT_THAT(logged, HasSubstr(c.log));
    // Media of earlier cases stay in the library and may be skipped rightly, so the check names
    // the id of this medium.
    EXPECT_THAT(logged, Not(HasSubstr("skipping download, already exists " + id)));
  }
}

// A missing login, a target that is a file and a missing target must each fail before any folder
// is made or any request is sent.
TEST_F(ExportTest, AnExportThatCannotStartCreatesNothing) {
  const std::string file = f_.root() + "/file";
  std::ofstream(file) << "x";
  struct Case {
    std::string target;
    bool logged_in;
    std::string error;
  };
  const Case cases[] = {
      {f_.target(), false, "requires logged in account"},
      {file, true, file + " is not a directory"},
      {f_.root() + "/missing", true, "no such file or directory"},
  };
  for (const Case &c : cases) {
    f_.logged_in = c.logged_in;
    const auto report = f_.exporter().Export(f_.ctx(), c.target, f_.observer());
    ASSERT_FALSE(report) << c.target;
    EXPECT_THAT(report.error().Message(), HasSubstr(c.error));
  }
  EXPECT_THAT(Entries(f_.target()), IsEmpty());
  EXPECT_THAT(f_.fake().service().RequestLines(), IsEmpty());
}

TEST_F(ExportTest, AnEmptyLibraryGivesAnEmptyReportAndTheTwoSpecialFolders) {
  const auto report = Export(f_.target());
  ASSERT_TRUE(report) << report.error().Message();
  EXPECT_THAT(report->downloaded_paths, IsEmpty());
  // With no tasks there is neither a message nor a finished call, only the total.
  EXPECT_THAT(f_.observer().calls, ElementsAre("total 0"));
  EXPECT_TRUE(fs::is_directory(f_.target() + "/collections/Trash"));
  EXPECT_TRUE(fs::is_directory(f_.target() + "/collections/not in any collection"));
}

// Rows go straight into the library here, because the test needs one medium without a remote id
// and one whose id is a path.
TEST_F(ExportTest, PathLookupsNameTheMediumThatHasNone) {
  const int64_t local =
      f_.sync().library().library().Insert(db::Medium{.state = -5, .file_name = "a.jpg"});
  const int64_t hostile = f_.sync().library().library().Insert(db::Medium{
      .remote_id = "../../../1", .key = db::Bytes(32, 1), .state = 1, .file_name = "a.jpg"});
  const std::string t = f_.target();
  EXPECT_EQ(f_.exporter().FindExportPath(f_.ctx(), t, 999).error().Message(),
            "could not find media with id: 999");
  EXPECT_EQ(f_.exporter().FindSidecarExportPath(f_.ctx(), t, local, 0).error().Message(),
            "media with id " + std::to_string(local) + " has no remote id");
  // The sidecar type is tested before the id: this medium's id is bad as well, yet the error names
  // the type.
  EXPECT_EQ(f_.exporter().FindSidecarExportPath(f_.ctx(), t, hostile, 1).error().Message(),
            "unknown sidecar type: 1");
  EXPECT_THAT(f_.exporter().FindExportPath(f_.ctx(), t, hostile).error().Message(),
              HasSubstr("is not a decimal id"));

  const auto report = Export(t);
  // One medium without a usable path fails the whole export before a file is written; the media
  // folder exists but stays empty.
  ASSERT_FALSE(report);
  EXPECT_THAT(report.error().Message(), HasSubstr("could not find export path"));
  EXPECT_THAT(Entries(t + "/media"), IsEmpty());
}

TEST_F(ExportTest, TheEstimateCountsFromTheMetadataRecords) {
  struct Row {
    api::MediaType type;
    int64_t format;
    uint32_t size;
  };
  // The live row of format 1 counts as a photo, which gives two photos of 300 + 50 = 350 bytes.
  const Row rows[] = {
      {MediaType::kVideo, 0, 100}, {MediaType::kLive, 0, 200}, {MediaType::kLive, 1, 300},
      {MediaType::kPhoto, 0, 50},  {MediaType::kLive, 0, 7},
  };
  int remote_id = 0;
  for (const Row &row : rows) {
    api::MediaMetaData meta;
    meta.media_type = row.type;
    meta.file_size = row.size;
    f_.sync().library().library().Insert(db::Medium{.remote_id = std::to_string(++remote_id),
                                                    .meta_data = *db::EncodeMetaData(meta),
                                                    .type = static_cast<int64_t>(row.type),
                                                    .state = 1,
                                                    .format = row.format});
  }
  // Without a record there is nothing to count.
  f_.sync().library().library().Insert(db::Medium{.remote_id = "100", .state = 2});
  const auto estimate = f_.exporter().GetEstimatedExportSize(f_.ctx());
  ASSERT_TRUE(estimate) << estimate.error().Message();
  // The two live photos hold 200 + 7 = 207 bytes by their records, and each adds the fixed
  // kLivePhotoVideoBytes for its video part.
  EXPECT_EQ(*estimate, (ExportRepost{.videos = 1,
                                     .photos = 2,
                                     .live_photos = 2,
                                     .photos_bytes = 350,
                                     .videos_bytes = 100,
                                     .live_photos_bytes = 207 + 2 * kLivePhotoVideoBytes}));
}

}  // namespace
}  // namespace brendolax::sharing
