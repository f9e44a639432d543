// A sync killed with SIGKILL and run again until done: every file is then on the service
// exactly once and opens to its original, nothing is left queued or ignored, no edit made
// before the kill is lost, every medium holds here the labels and faces its record holds on
// the service, every album its media and its cover on both sides, nothing the killed run
// left lies about, and the library opens and lists.
// brendolax-cli runs as a process against the fake at the LOCAL address.
//
// The kill lands at a stage of a medium's way, where the run is held: a request at the fake
// (the transfers, the confirmation, the pull, the pushes), or a run of ffprobe or ffmpeg (the
// scan's pairing of a live photo, the probe of a video's import, its transcode), which the
// program takes from its own folder (ToolHold). Or it lands between any two local writes
// of one step: stop_at_commits.cpp, loaded into the program, holds it just before each
// commit reaches the library and just after (EndToEndCommitKill). A randomised version kills
// at random moments instead; it runs only when BX_KILL_RANDOM_ROUNDS names how many rounds
// to run.
//
// The hazards under which a medium's file must still not be dropped never arise here; unit
// tests cover them: an unmounted volume (UploadRunTest in core/intake), a file that cannot
// be read (ImportTest in core/upload), a second process on the data folder
// (DataDirectoryClaimTest in core/app), a 409 from the service (PhotoUploadRefusalTest and
// VideoUploadTest in core/upload).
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

#include "cli/testing/commit_stops.h"
#include "cli/testing/end_to_end.h"
#include "cli/testing/tool_hold.h"
#include "core/api/environment.h"
#include "core/db/queries/open.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/secret_store.h"
#include "core/exec/cmd.h"
#include "core/photo/testing/photo_files.h"
#include "core/platform/testing/live_photo_fixtures.h"
#include "core/platform/testing/media_fixtures.h"
#include "core/sqlite_vec/extension.h"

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
  // Faces live in a table of the vector extension.
  static const bool vectors = sqlite_vec::RegisterAutoExtension().has_value();
  if (!vectors) return {"cannot register the vector extension"};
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

// The labels and faces of the medium of that file name in the library, written as the
// fake's "relations" answers them: labels by their service ids (time labels and the empty
// keyword live only here), faces by their ids with their persons' service ids.
std::string RelationsHere(const std::string& library, const std::string& name) {
  const std::string medium = "(SELECT id FROM media WHERE file_name = '" + name + "')";
  std::string relations = "labels";
  for (const std::string& label :
       Query(library,
             "SELECT IFNULL(l.remote_id, 'unsent') FROM search_label_media r JOIN search_label l"
             " ON l.id = r.label_id WHERE r.media_id = " +
                 medium +
                 " AND r.state = 0 AND l.label_type != 0 AND NOT (l.label_type = 6 AND l.text = '')"
                 " ORDER BY CAST(l.remote_id AS INTEGER)")) {
    relations += " " + label;
  }
  relations += " faces";
  for (const std::string& face :
       Query(library,
             "SELECT f.id || '=' || IFNULL(c.remote_id, 0) FROM face_embeddings f LEFT JOIN"
             " clusters c ON c.id = f.cluster_id WHERE f.media_id = " +
                 medium + " ORDER BY f.id")) {
    relations += " " + face;
  }
  return relations;
}

// Where runs are checked: a data folder, and the prefix of the lines for the fake it syncs
// with ("clone " for the clone of the service).
struct Where {
  std::string data_dir;
  std::string fake;
};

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
  // hidden by another device, which also adds three photos with labels and a face each and
  // files one into an album.
  // Then a live photo in a second watched folder and a photo in a folder of it, which makes
  // an album, and a video unless `video` is false: the media's way of the killed run.
  void Prepare(bool video = true) {
    video_ = video;
    ASSERT_EQ(Login().status, 0);
    ASSERT_EQ(Cli({"set-flags", "face_sync=true"}).status, 0);
    WriteBytes(Library() + "/a.jpg", CameraPhoto("EOS 5D", "2023:05:01 10:00:00"));
    WriteBytes(Library() + "/b.jpg", CameraPhoto("EOS R6", "2024:07:14 18:30:00"));
    const CliResult first = Cli({"sync"});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    ASSERT_EQ(fake_.Ask("confirmed"), "confirmed 2");
    ASSERT_NO_FATAL_FAILURE(LikeHere("a.jpg"));
    ASSERT_EQ(fake_.Ask("other-device-hide b.jpg"), "ok");
    ASSERT_EQ(fake_.Ask("other-device-add 3"), "ok");

    if (video) {
      ASSERT_TRUE(platform::testing::MakeClip(Library() + "/clip.mp4", true));
    }
    WriteBytes(Camera() + "/IMG_0001.JPG", LiveStill());
    WriteBytes(Camera() + "/Trip/IMG_0002.JPG", CameraPhoto("EOS R8", "2025:03:09 08:15:00"));
    ASSERT_TRUE(platform::testing::MakeClip(
        Camera() + "/IMG_0001.MOV", true,
        {std::string("com.apple.quicktime.content.identifier=") + kLiveIdentifier}));
    const CliResult added = Cli({"sync", "add-directory", Camera()});
    ASSERT_EQ(added.status, 0) << added.err;
  }

  // The like a user gives a medium in a shell, written as the library writes it.
  void LikeHere(const std::string& name);

  // Runs sync on `at` until a run finds nothing left to do; each run must succeed.
  void SyncUntilDone(const Where& at) const {
    for (int run = 0; run < 2; ++run) {
      const CliResult result = CliAt(at, {"sync"});
      ASSERT_EQ(result.status, 0) << result.out << result.err;
    }
  }

  void ExpectEverythingThereOnce(const Where& at) {
    const auto ask = [&](const std::string& line) { return Ask(at, line); };
    EXPECT_EQ(ask("confirmed"), video_ ? "confirmed 5" : "confirmed 4")
        << "each medium once on the service";
    EXPECT_EQ(ask("originals " + Library()), video_ ? "opened 3 of 3" : "opened 2 of 2");
    EXPECT_EQ(ask("originals " + Camera()), "opened 2 of 2");
    EXPECT_EQ(ask("originals " + Camera() + "/Trip"), "opened 1 of 1");
    EXPECT_EQ(ask("media-flags a.jpg"), "liked=1 hidden=0");
    EXPECT_EQ(ask("media-flags b.jpg"), "liked=0 hidden=1");
    const std::string library = at.data_dir + "/data.sqlite";
    // Name, type, state (1: uploaded), remote id, liked, hidden, changed here.
    std::vector<std::string> media = {"IMG_0001.JPG 2 1 1 0 0 0", "IMG_0002.JPG 0 1 1 0 0 0",
                                      "a.jpg 0 1 1 1 0 0", "b.jpg 0 1 1 0 1 0"};
    if (video_) media.push_back("clip.mp4 1 1 1 0 0 0");
    for (const char* remote : {"remote-0.jpg", "remote-1.jpg", "remote-2.jpg"}) {
      media.push_back(std::string(remote) + " 0 1 1 0 0 0");
    }
    EXPECT_THAT(Query(library,
                      "SELECT file_name, type, state, remote_id IS NOT NULL, liked, hidden, dirty"
                      " FROM media ORDER BY file_name, id"),
                ::testing::ElementsAreArray(media));
    // Every label and person the library made is on the service, once, and every one the
    // service holds is here.
    EXPECT_EQ(
        ask("label-ids"),
        Joined(Query(library,
                     "SELECT remote_id FROM search_label WHERE remote_id IS NOT NULL UNION"
                     " SELECT remote_id FROM clusters WHERE remote_id IS NOT NULL ORDER BY 1")));
    for (const std::string& name : Query(library, "SELECT file_name FROM media ORDER BY 1")) {
      EXPECT_EQ(RelationsHere(library, name), ask("relations " + name)) << name;
    }
    // The photo in a folder of its own is filed into the album of that name, once, here and
    // on the service, as its cover; the other device's album is here with its cover.
    EXPECT_EQ(ask("albums"), "Beach(remote-0.jpg)=remote-0.jpg;Trip(IMG_0002.JPG)=IMG_0002.JPG");
    EXPECT_EQ(Joined(Query(library,
                           "SELECT c.name || '(' || IFNULL(cover.file_name, '') || ')='"
                           " || group_concat(m.file_name, ',') FROM collection c"
                           " LEFT JOIN media cover ON cover.id = c.cover_media_id"
                           " JOIN collection_media cm ON cm.collection_id = c.id AND cm.state = 0"
                           " JOIN media m ON m.id = cm.media_id"
                           " WHERE c.state = 0 AND c.remote_id IS NOT NULL AND c.dirty = 0"
                           " AND cm.dirty = 0 GROUP BY c.id ORDER BY c.name")),
              "Beach(remote-0.jpg)=remote-0.jpg Trip(IMG_0002.JPG)=IMG_0002.JPG");
    EXPECT_THAT(Leftovers(at.data_dir), ::testing::IsEmpty());
  }

  // The library opens and lists what it holds.
  void ExpectStatusLists(const Where& at) const {
    const CliResult status = CliAt(at, {"status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr(video_ ? "6 photos, 1 videos, 1 live-photos"
                                             : "6 photos, 0 videos, 1 live-photos"));
  }

  // A run held at every commit, its library killed at each distinct stop whose count falls
  // to `shard`: sync run on a copy of it, with the service as the run left it there, ends
  // with everything there once.
  void KillAtEveryCommit(bool video, int shard);

  // This test's library and service.
  Where Here() const { return {Dir(), ""}; }
  // A copy of this test's library as it is now, with a clone of the service as it is now.
  Where Copied() {
    const std::string copy = folder_.Join("copy 100%s%n");
    fs::remove_all(copy);
    exec::Cmd cp("cp", {"cp", "-a", Dir(), copy});
    EXPECT_TRUE(cp.Run()) << "cannot copy the library";
    const std::string listening = fake_.Ask("clone");
    EXPECT_TRUE(listening.starts_with("listening ")) << listening;
    clone_url_ = "http://127.0.0.1:" + listening.substr(std::min<size_t>(10, listening.size()));
    return {copy, "clone "};
  }

  testing::ToolHold tools_{folder_.Join("bin")};
  Holds holds_{fake_, tools_};

 private:
  std::string Ask(const Where& at, const std::string& line) { return fake_.Ask(at.fake + line); }

  // The program run on the library and the service of `at`.
  CliResult CliAt(const Where& at, std::vector<std::string> args) const {
    args.insert(args.end(), {"--directory", at.data_dir, "--environment", "LOCAL"});
    if (at.fake.empty()) return testing::RunCli(program_, args);
    const testing::ScopedEnvironmentVariable clone(api::kLocalBaseUrlVariable, clone_url_);
    return testing::RunCli(program_, args);
  }

  bool video_ = true;
  std::string clone_url_;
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
  ASSERT_NO_FATAL_FAILURE(SyncUntilDone(Here()));
  ExpectEverythingThereOnce(Here());
  ExpectStatusLists(Here());
}

// Named EndToEnd… first, so that each stage is a test of its own that runs beside others.
INSTANTIATE_TEST_SUITE_P(EndToEndStages, EndToEndKillPoint,
                         ::testing::Range(0, static_cast<int>(KillPoints("", "").size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return KillPoints("", "")[static_cast<size_t>(info.param)].name;
                         });

// Kills between any two local writes. At each stop of a run held at every commit, the
// library is copied as a kill there would leave it and the service cloned as the run has
// left it, and sync is run on the copy until done. Stops alike for a kill (no commit, no
// request that may change the service and no other file of the data folder between them)
// are taken once. The stops are shared out over the shards, which run side by side; the
// held run then goes on, and ends as one never held. For time, CI leaves the plain video to
// the stages above; BX_COMMIT_KILL_ROUNDS runs that many rounds by hand, each with it.
constexpr int kCommitShards = 2;

// What sets a stop apart from the one before it for a kill: the commits that stand, the
// requests that may have changed the service, the data folder's other files.
std::string KillState(const testing::CommitStop& stop, const std::string& changes,
                      const std::string& data_dir) {
  std::string state = std::to_string(stop.Committed()) + " " + changes;
  for (const auto& [path, entry] : testing::TreeOf(data_dir)) {
    if (!fs::path(path).filename().string().starts_with("data.sqlite")) {
      state += "\n" + path + " " + entry;
    }
  }
  return state;
}

void KillPointTest::KillAtEveryCommit(bool video, int shard) {
  ASSERT_NO_FATAL_FAILURE(Prepare(video));
  testing::CommitStops stops(folder_.Join("stops"));
  auto run = stops.Start(program_, {"sync", "--directory", Dir(), "--environment", "LOCAL"});
  std::string last;
  int distinct = 0;
  int taken = 0;
  while (const std::optional<testing::CommitStop> stop = stops.Next(*run)) {
    std::string state = KillState(*stop, fake_.Ask("changes"), Dir());
    const bool again = state == last;
    last = std::move(state);
    if (again || distinct++ % kCommitShards != shard) {
      stops.Continue();
      continue;
    }
    SCOPED_TRACE("killed " + stop->Name());
    const Where killed = Copied();
    ASSERT_NO_FATAL_FAILURE(SyncUntilDone(killed));
    ExpectEverythingThereOnce(killed);
    if (::testing::Test::HasFailure()) return;
    ++taken;
    stops.Continue();
  }
  ASSERT_TRUE(run->Ended()) << "the run stood still at a commit";
  const CliResult result = run->Wait();
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  ExpectEverythingThereOnce(Here());
  ExpectStatusLists(Here());
  std::printf("killed at %d of %d distinct stops\n", taken, distinct);
}

class EndToEndCommitKill : public KillPointTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndToEndCommitKill, ARunKilledBetweenAnyTwoWritesAndRunAgainLosesAndRepeatsNothing) {
  const char* rounds = std::getenv("BX_COMMIT_KILL_ROUNDS");
  if (!rounds) {
    KillAtEveryCommit(/*video=*/false, GetParam());
    return;
  }
  for (int round = 0; round < std::atoi(rounds) && !HasFailure(); ++round) {
    struct Round : KillPointTest {
      void TestBody() override {}
    } r;
    r.KillAtEveryCommit(/*video=*/true, GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(EndToEndCommits, EndToEndCommitKill, ::testing::Range(0, kCommitShards));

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
    ASSERT_NO_FATAL_FAILURE(r.SyncUntilDone(r.Here()));
    r.ExpectEverythingThereOnce(r.Here());
    r.ExpectStatusLists(r.Here());
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("%d rounds, %d kills\n", rounds, kills);
}

}  // namespace
}  // namespace brendolax::cli
