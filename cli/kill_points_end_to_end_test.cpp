// A sync killed with SIGKILL at each stage of a medium's way and run again until done:
// every file is then on the service exactly once and opens to its original, nothing is
// left queued or ignored, no edit made before the kill is lost, nothing the killed run
// left lies about, and the library opens and lists. brendolax-cli runs as a process
// against the fake at the LOCAL address.
//
// The kill lands where the run is held: a request at the fake (the transfers, the
// confirmation, the pull, the pushes), or a run of ffprobe or ffmpeg (the scan's pairing
// of a live photo, the probe of a video's import, its transcode), which the program takes
// from its own folder (ToolHold). A randomised version
// kills at random moments instead; it runs only when BX_KILL_RANDOM_ROUNDS names how many rounds to
// run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/testing/end_to_end.h"
#include "cli/testing/tool_hold.h"
#include "core/db/queries/open.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/secret_store.h"
#include "core/photo/testing/photo_files.h"
#include "core/platform/testing/live_photo_fixtures.h"
#include "core/platform/testing/media_fixtures.h"

namespace brendolax::cli {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kLiveIdentifier = "5E2B8C1A-KILL-POINT";

void WriteBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A camera's JPEG: its own make, model and capture time, so that each file differs and
// the camera and date labels have something to go on.
std::string CameraPhoto(const std::string& model, const std::string& taken) {
  return photo::testing::MakeJpeg(48, 32,
                                  {.exif = {{"Exif.Image.Make", "Canon"},
                                            {"Exif.Image.Model", model},
                                            {"Exif.Photo.DateTimeOriginal", taken}}});
}

// A live photo's still: a real JPEG whose EXIF block carries the Apple maker note with the
// content identifier that its video's tag repeats.
std::string LiveStill() {
  const std::string note = platform::testing::LivePhoto(kLiveIdentifier);
  const std::string pixels = photo::testing::MakeJpeg(40, 30);
  // The note's JPEG without its end marker, then the pixels' without their start marker.
  return note.substr(0, note.size() - 2) + pixels.substr(2);
}

// The rows of a query on the library, each its columns joined by blanks.
std::vector<std::string> Query(const std::string& database, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {"cannot open " + database};
  }
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) != SQLITE_OK) {
    rows.push_back(sqlite3_errmsg(db));
  }
  while (query && sqlite3_step(query) == SQLITE_ROW) {
    std::string row;
    for (int column = 0; column < sqlite3_column_count(query); ++column) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, column));
      row += (column == 0 ? "" : " ") + std::string(text ? text : "NULL");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  return rows;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

// Files below `folder` that a cut-off write or upload left: temporaries and work folders.
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> left;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool work = it->path().parent_path().filename() == "uploads";
    if (name.starts_with(".partial-") || work) left.push_back(it->path().string());
  }
  return left;
}

// What a kill point holds a run with: the fake's requests and the program's tools.
struct Holds {
  testing::LocalFakeService& fake;
  testing::ToolHold& tools;
  pid_t held_tool = 0;
};

// Where a run is held so that the kill lands there, and what is let go after the kill.
struct KillPoint {
  std::string name;
  std::function<void(Holds&)> arm;
  std::function<bool(Holds&)> wait;  // false when the run never got there
  std::function<void(Holds&)> let_go;
};

class KillPointTest : public testing::EndToEndTest {
 public:
  KillPointTest() { program_ = tools_.program(); }
  using EndToEndTest::Start;

  std::string Library() const { return Dir() + "/library"; }
  std::string Camera() const { return folder_.Join("camera"); }

  // Two photos synced to the end, then an edit on either side: one liked here, the other
  // hidden by another device. Then a video and a live photo in a second watched folder:
  // the medium's way of the killed run.
  void Prepare() {
    ASSERT_EQ(Login().status, 0);
    WriteBytes(Library() + "/a.jpg", CameraPhoto("EOS 5D", "2023:05:01 10:00:00"));
    WriteBytes(Library() + "/b.jpg", CameraPhoto("EOS R6", "2024:07:14 18:30:00"));
    const CliResult first = Cli({"sync"});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    ASSERT_EQ(fake_.Ask("confirmed"), "confirmed 2");
    ASSERT_NO_FATAL_FAILURE(LikeHere("a.jpg"));
    ASSERT_EQ(fake_.Ask("other-device-hide b.jpg"), "ok");

    ASSERT_TRUE(platform::testing::MakeClip(Library() + "/clip.mp4", true));
    WriteBytes(Camera() + "/IMG_0001.JPG", LiveStill());
    ASSERT_TRUE(platform::testing::MakeClip(
        Camera() + "/IMG_0001.MOV", true,
        {std::string("com.apple.quicktime.content.identifier=") + kLiveIdentifier}));
    const CliResult added = Cli({"sync", "add-directory", Camera()});
    ASSERT_EQ(added.status, 0) << added.err;
  }

  // The like a user gives a medium in a shell, written as the library writes it.
  void LikeHere(const std::string& name);

  // Runs sync until a run finds nothing left to do; each run must succeed.
  void SyncUntilDone() {
    for (int run = 0; run < 2; ++run) {
      const CliResult result = Cli({"sync"});
      ASSERT_EQ(result.status, 0) << result.out << result.err;
    }
  }

  void ExpectEverythingThereOnce() {
    EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 4") << "each medium once on the service";
    EXPECT_EQ(fake_.Ask("originals " + Library()), "opened 3 of 3");
    EXPECT_EQ(fake_.Ask("originals " + Camera()), "opened 2 of 2");
    EXPECT_EQ(fake_.Ask("media-flags a.jpg"), "liked=1 hidden=0");
    EXPECT_EQ(fake_.Ask("media-flags b.jpg"), "liked=0 hidden=1");
    const std::string library = Dir() + "/data.sqlite";
    // Name, type, state (1: uploaded), remote id, liked, hidden, changed here.
    EXPECT_THAT(Query(library,
                      "SELECT file_name, type, state, remote_id IS NOT NULL, liked, hidden, dirty"
                      " FROM media ORDER BY file_name, id"),
                ElementsAre("IMG_0001.JPG 2 1 1 0 0 0", "a.jpg 0 1 1 1 0 0", "b.jpg 0 1 1 0 1 0",
                            "clip.mp4 1 1 1 0 0 0"));
    // Every label the library made is on the service, once.
    EXPECT_EQ(fake_.Ask("label-ids"), Joined(Query(library,
                                                   "SELECT remote_id FROM search_label"
                                                   " WHERE remote_id IS NOT NULL ORDER BY 1")));
    EXPECT_THAT(Leftovers(Dir()), ::testing::IsEmpty());
    const CliResult status = Cli({"status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr("2 photos, 1 videos, 1 live-photos"));
  }

  testing::ToolHold tools_{folder_.Join("bin")};
  Holds holds_{fake_, tools_};
};

void KillPointTest::LikeHere(const std::string& name) {
  const base::Context ctx = base::Context::Background();
  const std::string path = Dir() + "/data.sqlite";
  auto opened = db::OpenDatabaseConnection(ctx, path, base::DefaultLogger());
  ASSERT_TRUE(opened) << opened.error().Message();
  db::Repo repo(*std::move(opened), base::DefaultLogger(), db::LibrarySecretStore(path));
  const std::optional<db::Medium> medium =
      repo.FindMediaByLocalReference(ctx, Library() + "/" + name);
  ASSERT_TRUE(medium);
  const int64_t ids[] = {medium->id};
  ASSERT_TRUE(repo.SetMediaLikedBulk(ctx, ids, true));
  ASSERT_TRUE(repo.Close());
}

// The first run of `tool` whose arguments hold `text`; the run is killed with the program.
KillPoint ToolRun(std::string name, std::string tool, std::string text) {
  return {std::move(name), [=](Holds& h) { h.tools.Arm(tool, text); },
          [](Holds& h) { return (h.held_tool = h.tools.WaitHeld()) != 0; },
          [](Holds& h) {
            if (h.held_tool != 0) ::kill(h.held_tool, SIGKILL);
          }};
}

// The PUTs to the storage whose line holds `text` held, killed once one arrived; the held
// ones are stored after the kill, as bodies that arrived whole whose answers were lost.
// The other PUTs go through: held, they could take every upload slot of a machine with few
// processors, and the transfer waited for would never start.
KillPoint Transfer(std::string name, std::string text) {
  return {std::move(name), [=](Holds& h) { EXPECT_EQ(h.fake.Ask("hold-puts " + text), "ok"); },
          [=](Holds& h) { return h.fake.Ask("wait-request " + text).starts_with("seen "); },
          [](Holds& h) { EXPECT_EQ(h.fake.Ask("release-puts"), "ok"); }};
}

// The next request of the route held at the fake: with its effect on the service taken
// before the kill (the answer lost on the way), or never (the request cut off).
KillPoint Request(std::string name, std::string route, bool applied) {
  return {std::move(name),
          [=](Holds& h) {
            EXPECT_EQ(h.fake.Ask("hold-next " + route + (applied ? " applied" : " dropped")), "ok");
          },
          [](Holds& h) { return h.fake.Ask("wait-held") == "held"; },
          [](Holds& h) { EXPECT_EQ(h.fake.Ask("release"), "ok"); }};
}

std::vector<KillPoint> KillPoints(const std::string& library, const std::string& camera) {
  return {
      // The scan pairs the live photo's halves by the video's content identifier.
      ToolRun("scan", "ffprobe", "-show_format " + camera + "/IMG_0001.MOV"),
      Request("edit_push", "PUT /api/v1/media/push", true),
      Request("pull", "GET /api/v1/sync/media", true),
      ToolRun("import", "ffprobe", "-show_streams " + library + "/clip.mp4"),
      ToolRun("render", "ffmpeg", library + "/clip.mp4"),
      Transfer("transfer_original", "/orig?"),
      Transfer("transfer_representation", "/250h?"),
      Transfer("transfer_live_video", "/live"),
      Transfer("transfer_segment", "/chunks/"),
      Request("confirmation_answer_lost", "PUT /api/v1/media/confirm-upload", true),
      Request("confirmation_cut_off", "PUT /api/v1/media/confirm-upload", false),
      Request("label_push", "POST /api/v1/search-label", true),
  };
}

class EndToEndKillPoint : public KillPointTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndToEndKillPoint, ARunKilledThereAndRunAgainLosesAndRepeatsNothing) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  const KillPoint point = KillPoints(Library(), Camera())[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(point.name);
  point.arm(holds_);
  auto killed = Start({"sync"});
  const bool held = point.wait(holds_);
  killed->Kill();
  point.let_go(holds_);
  ASSERT_TRUE(held) << "the run never reached " << point.name << ": " << killed->Wait().err;
  ASSERT_NO_FATAL_FAILURE(SyncUntilDone());
  ExpectEverythingThereOnce();
}

// Named EndToEnd… first, so that each stage is a test of its own that runs beside others.
INSTANTIATE_TEST_SUITE_P(EndToEndStages, EndToEndKillPoint,
                         ::testing::Range(0, static_cast<int>(KillPoints("", "").size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return KillPoints("", "")[static_cast<size_t>(info.param)].name;
                         });

// A run that starts with media still queued (its start uploads them at once) scans while
// that pass goes: what the scan found goes in this run's own pass, not only with the next
// run.
using EndToEndKilledRun = KillPointTest;

TEST_F(EndToEndKilledRun, ARunAfterAKillUploadsWhatItsOwnScanFound) {
  ASSERT_EQ(Login().status, 0);
  WriteBytes(Library() + "/a.jpg", CameraPhoto("EOS 5D", "2023:05:01 10:00:00"));
  ASSERT_EQ(fake_.Ask("hold-puts"), "ok");
  auto killed = Start({"sync"});
  ASSERT_THAT(fake_.Ask("wait-request PUT /storage/"), HasSubstr("seen"));
  killed->Kill();
  ASSERT_EQ(fake_.Ask("release-puts"), "ok");

  WriteBytes(Library() + "/IMG_0002.JPG", LiveStill());
  ASSERT_TRUE(platform::testing::MakeClip(
      Library() + "/IMG_0002.MOV", true,
      {std::string("com.apple.quicktime.content.identifier=") + kLiveIdentifier}));
  // The scan waits in its pairing of the live photo until the pass of a.jpg is sending, and
  // that pass until the run, its scan done, waits for the uploads.
  tools_.Arm("ffprobe", "-show_format " + Library() + "/IMG_0002.MOV");
  ASSERT_EQ(fake_.Ask("mark-requests"), "ok");
  ASSERT_EQ(fake_.Ask("hold-puts"), "ok");
  auto run = Start({"sync", "--loglevel", "debug"});
  ASSERT_NE(tools_.WaitHeld(), 0);
  ASSERT_THAT(fake_.Ask("wait-request PUT /storage/"), HasSubstr("seen"));
  tools_.Release();
  EXPECT_TRUE(run->WaitForOutput("called WaitForUploads"));
  ASSERT_EQ(fake_.Ask("release-puts"), "ok");
  const CliResult done = run->Wait();
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 2");
  EXPECT_EQ(fake_.Ask("originals " + Library()), "opened 3 of 3");
}

// Kills at random moments, as often as chance has it, until a run ends by itself; the
// figure for the issue comes from many rounds. Each round is a fresh library and service.
TEST(EndToEndKillsAtRandom, ByHand) {
  const char* rounds_text = std::getenv("BX_KILL_RANDOM_ROUNDS");
  if (!rounds_text) GTEST_SKIP() << "set BX_KILL_RANDOM_ROUNDS to run it";
  const int rounds = std::atoi(rounds_text);
  std::mt19937 random(std::random_device{}());
  int kills = 0;
  for (int round = 0; round < rounds; ++round) {
    struct Round : KillPointTest {
      void TestBody() override {}
    } r;
    ASSERT_NO_FATAL_FAILURE(r.Prepare());
    for (int attempt = 0; attempt < 6; ++attempt) {
      auto run = r.Start({"sync"});
      const auto after = std::chrono::milliseconds(
          std::uniform_int_distribution<int>(0, attempt < 5 ? 6000 : 600000)(random));
      // The run's own end comes first when it is quicker than the kill.
      const auto deadline = std::chrono::steady_clock::now() + after;
      while (std::chrono::steady_clock::now() < deadline && !run->Ended()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (run->Ended()) {
        const CliResult result = run->Wait();
        ASSERT_EQ(result.status, 0) << result.err;
        break;
      }
      run->Kill();
      ++kills;
    }
    ASSERT_NO_FATAL_FAILURE(r.SyncUntilDone());
    r.ExpectEverythingThereOnce();
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("%d rounds, %d kills\n", rounds, kills);
}

}  // namespace
}  // namespace brendolax::cli
