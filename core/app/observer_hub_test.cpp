/*
 * Drives the hub through its public report calls and checks what reaches the registered observers.
 * The recorders write their calls as text into one shared log, so a single ordered list shows who
 * was told, with what and in which sequence; taking the list empties it for the next step. Rows in
 * the fixture's library decide what state reports tell desktop-sync observers, and entries in the
 * crash folder count the failures caught. The last test uses atomic counters instead and runs
 * reports against registrations on several threads.
 */
#include "core/app/observer_hub.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/app/testing/recording_observers.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::app {
namespace {

using testing::CallLog;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::RecordingCollectionObserver;
using testing::RecordingDesktopSyncObserver;
using testing::RecordingGridObserver;
using testing::RecordingIndexObserver;
using testing::RecordingMediaObserver;
using testing::RecordingProgressGridObserver;

// Members are built in declaration order and destroyed in reverse. The hub comes last because it
// uses the repository, translations, crash handler and logger, and holds recorders that write to
// the call log.
class ObserverHubTest : public ::testing::Test {
 protected:
  // The fixture owns the repository, so the shared pointer gets a deleter that does nothing; the
  // default one would delete an object it does not own.
  ObserverHubTest()
      : crash_(crash::NewCrashHandler(crash_dir_.path(), "", "1.5.1", "test device",
                                      {.logger = log_.logger()})
                   .value()),
        hub_(std::shared_ptr<db::Repo>(&repo_.repo(), [](db::Repo*) {}), *translations_, *crash_,
             log_.logger()) {}

  // A medium on this device, as the library stores it.
  void InsertLocal(int64_t id, std::optional<std::string> error_message = std::nullopt) {
    db::Medium m;
    m.id = id;
    m.file_name = "p" + std::to_string(id) + ".jpg";
    // The local reference is what makes the medium count as being on this device.
    m.local_reference = "/photos/p" + std::to_string(id) + ".jpg";
    // The stored state stays -5 whatever state a test reports later, so expected items read
    // state=-5 even for a report of 1.
    m.state = -5;
    m.error_message = std::move(error_message);
    repo_.library().Insert(m);
  }

  // Registers the recorder with each kind its type derives from. The hub keeps its own share, so
  // callers may drop the returned pointer.
  template <class T>
  std::shared_ptr<T> Register(std::string name) {
    auto observer = std::make_shared<T>(std::move(name), calls_);
    if constexpr (std::is_base_of_v<GridObserver, T>) hub_.RegisterGridObserver(observer);
    if constexpr (std::is_base_of_v<CollectionObserver, T>)
      hub_.RegisterCollectionObserver(observer);
    if constexpr (std::is_base_of_v<IndexObserver, T>) hub_.RegisterIndexObserver(observer);
    if constexpr (std::is_base_of_v<DesktopSyncObserver, T>) {
      hub_.RegisterDesktopSyncObserver(observer);
    }
    if constexpr (std::is_base_of_v<MediaObserver, T>) hub_.RegisterMediaObserver(observer);
    return observer;
  }

  // Counts the entries in the crash folder; the tests expect one new entry for each observer call
  // that throws.
  size_t CrashEvents() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(crash_dir_.path())) {
      ++n;
    }
    return n;
  }

  db::testing::RepoFixture repo_;
  base::LogCapture log_;
  base::testing::TempFolder crash_dir_;
  std::unique_ptr<i18n::Translations> translations_ = i18n::NewTranslations();
  std::unique_ptr<crash::CrashHandler> crash_;
  CallLog calls_;
  ObserverHub hub_;
};

TEST_F(ObserverHubTest, TheLastObserverRegisteredUnderANameIsTheOneTold) {
  auto first = std::make_shared<RecordingGridObserver>("grid", calls_);
  auto second = std::make_shared<RecordingGridObserver>("grid", calls_);
  hub_.RegisterGridObserver(first);
  hub_.RegisterGridObserver(second);
  hub_.MediaRemoved(1);
  EXPECT_THAT(calls_.Take(), ElementsAre("grid MediaRemoved 1"));
  EXPECT_EQ(second.use_count(), 2);  // the hub holds the second only

  hub_.UnregisterGridObserver(*first);  // same name: the second goes
  hub_.MediaRemoved(2);
  EXPECT_THAT(calls_.Take(), IsEmpty());
  EXPECT_EQ(second.use_count(), 1);

  // The hub's own name is refused for media observers.
  hub_.RegisterMediaObserver(std::make_shared<RecordingMediaObserver>("core_observer", calls_));
  // The hub is a media observer itself, and one stored in its own registry would call itself again
  // on each report. The refusal goes by name, so a plain recorder named like it is turned away
  // too.
  hub_.MediaRemoved(3);
  EXPECT_THAT(calls_.Take(), IsEmpty());
  EXPECT_THAT(log_.Text(), HasSubstr("Registering MediaObserver with own identifier, this is not "
                                     "allowed\" identifier=core_observer"));
}

TEST_F(ObserverHubTest, EachEventReachesItsKindsInOrder) {
  Register<RecordingGridObserver>("grid");
  Register<RecordingMediaObserver>("media");
  Register<RecordingDesktopSyncObserver>("sync");
  Register<RecordingCollectionObserver>("albums");
  Register<RecordingIndexObserver>("index");
  struct Case {
    const char* name;
    std::function<void()> report;
    std::vector<std::string> calls;
  };
  // Each kind has a recorder registered, so an expected list also shows who is not told: likes
  // skip desktop-sync observers, while a removal reaches grid, media and sync in that order.
  const std::vector<Case> cases = {
      {"like",
       [&] { hub_.MediaLikeChanged(4, true); },
       {"grid MediaLikeChanged 4 true", "media MediaLikeChanged 4 true"}},
      {"hide",
       [&] { hub_.MediaHideChanged(4, false); },
       {"grid MediaHideChanged 4 false", "media MediaHideChanged 4 false"}},
      {"removed",
       [&] { hub_.MediaRemoved(4); },
       {"grid MediaRemoved 4", "media MediaRemoved 4", "sync MediaRemoved 4"}},
      {"confirming",
       [&] { hub_.Confirming(4); },
       {"grid MediaStateUpdated 4 -2", "media MediaStateUpdated 4 -2"}},
      {"indexing",
       [&] { hub_.Indexing(4); },
       {"grid MediaStateUpdated 4 -2", "media MediaStateUpdated 4 -2"}},
      {"reload", [&] { hub_.ReloadGrid(); }, {"grid ReloadGrid"}},
      {"cached",
       [&] { hub_.ItemCached(4, "/c/150sq/000004.webp"); },
       {"grid MediaThumbUpdated 4 /c/150sq/000004.webp"}},
      {"no progress observer", [&] { hub_.UploadProgress(4, 10, 20); }, {}},
      {"collection", [&] { hub_.OnCollectionUpdated(7); }, {"albums OnCollectionUpdated 7"}},
      {"collection media", [&] { hub_.OnMediaRemoved(7, 4); }, {"albums OnMediaRemoved 7 4"}},
      {"clustering",
       [&] { hub_.SetPending("saving clusters...", 12); },
       {"index IndexStateChanged \"saving clusters...\" 12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.report();
    EXPECT_EQ(calls_.Take(), c.calls);
  }
  EXPECT_THAT(log_.Text(), Not(HasSubstr("UploadProgress")));

  Register<RecordingProgressGridObserver>("progress");
  // Two grid observers are registered now, but the plain one lacks the progress interface and is
  // passed over.
  hub_.UploadProgress(4, 10, 20);
  EXPECT_THAT(calls_.Take(), ElementsAre("progress UploadProgress 4 10/20"));
}

TEST_F(ObserverHubTest, DesktopSyncObserversHearOfUploadStepsOfMediaOnThisDevice) {
  Register<RecordingGridObserver>("grid");
  Register<RecordingDesktopSyncObserver>("sync");
  InsertLocal(5);
  InsertLocal(6, "disk full");
  db::Medium remote_only;
  remote_only.id = 8;
  repo_.library().Insert(remote_only);

  const std::string item5 = "5 state=-5 url=/photos/p5.jpg";
  struct Case {
    int64_t id;
    int64_t state;
    std::vector<std::string> desktop;
  };
  // The reported state picks the desktop call, but -5 also depends on the row: medium 5 has no
  // stored message and comes as added, medium 6 has "disk full" and comes as failed with that
  // text.
  const std::vector<Case> cases = {
      {5, -5, {"sync MediaAdded " + item5}},
      {6, -5, {"sync MediaFailed 6 state=-5 url=/photos/p6.jpg error=disk full message=disk full"}},
      {5, -4, {"sync MediaProcessing " + item5}},
      {5, -3, {"sync MediaUploading " + item5}},
      {5, 1, {"sync MediaDone " + item5}},
      {5, -2, {}},
      {5, -6, {}},
      {8, 1, {}},   // not on this device
      {99, 1, {}},  // not in the library
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Describe(MediaItem{.id = c.id, .state = c.state}));
    hub_.MediaStateUpdated(c.id, c.state);
    std::vector<std::string> expected = {
        base::Sprintf("grid MediaStateUpdated %d %d", c.id, c.state)};
    expected.insert(expected.end(), c.desktop.begin(), c.desktop.end());
    EXPECT_EQ(calls_.Take(), expected);
  }

  // The state report reads the row, which still has no message, and so yields MediaAdded. The
  // failure that follows is built from the error alone, hence its empty url.
  hub_.Error(5, base::Error("upload refused"));
  EXPECT_THAT(calls_.Take(), ElementsAre("grid MediaStateUpdated 5 -5", "sync MediaAdded " + item5,
                                         "sync MediaFailed 5 state=-5 url= error=upload refused "
                                         "message=upload refused"));
}

TEST_F(ObserverHubTest, AddedMediaReachEveryKindMappedForIt) {
  ASSERT_TRUE(repo_.repo().SetSetting(base::Context::Background(), "accountId", "42"));
  Register<RecordingGridObserver>("grid");
  Register<RecordingDesktopSyncObserver>("sync");
  Register<RecordingMediaObserver>("media");
  // The row is handed over directly and is not in the library, so the items are mapped from the
  // argument. Its local reference does not become an address here, unlike in the state reports.
  db::Medium photo;
  photo.id = 3;
  photo.state = -5;
  photo.local_reference = "/photos/p3.jpg";
  hub_.MediaAdded(photo);
  EXPECT_THAT(calls_.Take(),
              ElementsAre("grid MediaAdded 3 state=-5 url=", "sync MediaAdded 3 state=-5 url=",
                          "media MediaAdded row 3"));

  // A video whose metadata does not decode reaches only the media observers.
  db::Medium video = photo;
  video.type = 1;
  video.meta_data = db::Bytes{0xff, 0x00, 0x13};
  hub_.MediaAdded(video);
  EXPECT_THAT(calls_.Take(), ElementsAre("media MediaAdded row 3"));
  size_t errors = 0;
  for (const std::string& line : log_.Lines()) {
    errors +=
        line.find("level=ERROR msg=\"failed to get video metadata id: 3") != std::string::npos;
  }
  // The row is mapped once for the grid observers and again for the desktop-sync observers, and
  // each attempt logs its failure.
  EXPECT_EQ(errors, 2u);
}

// A failing observer is reported as a crash; the other observers are still told and the
// reporter carries on.
TEST_F(ObserverHubTest, AThrowingObserverIsReportedAndSkipsNobody) {
  // Registries are ordered by identifier, so the a- recorders are called first. Making those throw
  // shows that the b- ones after them, and the kinds told later, still get the event.
  Register<RecordingGridObserver>("a-grid");
  Register<RecordingGridObserver>("b-grid");
  Register<RecordingDesktopSyncObserver>("a-sync");
  Register<RecordingDesktopSyncObserver>("b-sync");
  Register<RecordingMediaObserver>("media");
  InsertLocal(5);

  // The recorder writes its line before it throws, so the failing call is in the list as well.
  calls_.ThrowOn("a-grid ReloadGrid");
  hub_.ReloadGrid();
  EXPECT_THAT(calls_.Take(), ElementsAre("a-grid ReloadGrid", "b-grid ReloadGrid"));
  EXPECT_EQ(CrashEvents(), 1u);
  EXPECT_THAT(log_.Text(), HasSubstr("recovering from panic"));

  calls_.ThrowOn("a-grid MediaAdded");
  db::Medium medium;
  medium.id = 5;
  hub_.MediaAdded(medium);
  EXPECT_THAT(calls_.Take(),
              ElementsAre("a-grid MediaAdded 5 state=0 url=", "b-grid MediaAdded 5 state=0 url=",
                          "a-sync MediaAdded 5 state=0 url=", "b-sync MediaAdded 5 state=0 url=",
                          "media MediaAdded row 5"));
  EXPECT_EQ(CrashEvents(), 2u);

  // Medium 5 has no stored message, so the state step calls MediaAdded and MediaFailed comes from
  // the error step alone: two recorders, two calls, one throw. A stored message would make it four
  // calls.
  calls_.ThrowOn("a-sync MediaFailed");
  hub_.Error(5, base::Error("x"));
  const std::vector<std::string> calls = calls_.Take();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.find("MediaFailed") != c.npos; }),
            2);
  EXPECT_EQ(CrashEvents(), 3u);
}

// Reports from many threads while observers come and go: every report finds the
// registries whole.
TEST_F(ObserverHubTest, ReportsAndRegistrationsFromManyThreads) {
  // The hub may call one observer from several threads at once under its shared lock, so the
  // counter is atomic.
  struct Counting final : GridObserver {
    std::string name;
    std::atomic<int>* count;
    Counting(std::string n, std::atomic<int>* c) : name(std::move(n)), count(c) {}
    std::string Identifier() const override { return name; }
    void MediaAdded(const SharedMediaItem&) override {}
    void MediaHideChanged(int64_t, bool) override {}
    void MediaLikeChanged(int64_t, bool) override { ++*count; }
    void MediaRemoved(int64_t) override {}
    void MediaStateUpdated(int64_t, int64_t) override { ++*count; }
    void MediaThumbUpdated(int64_t, const std::string&) override {}
    void ReloadGrid() override {}
  };
  std::atomic<int> steady_calls = 0;
  std::atomic<int> passing_calls = 0;
  hub_.RegisterGridObserver(std::make_shared<Counting>("steady", &steady_calls));
  constexpr int kReports = 200;
  {
    // The inner scope ends before the counts are read: each jthread joins in its destructor, so
    // all reports are done by then.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kReports; ++i) {
          if (t == 0)
            hub_.MediaStateUpdated(i, -3);
          else
            hub_.MediaLikeChanged(i, true);
        }
      });
    }
    threads.emplace_back([&] {
      for (int i = 0; i < kReports; ++i) {
        auto passing = std::make_shared<Counting>("passing", &passing_calls);
        hub_.RegisterGridObserver(passing);
        hub_.UnregisterGridObserver(*passing);
      }
    });
  }
  // The steady observer is registered throughout, so it gets all 3 * 200 = 600 calls. The passing
  // one hears a report only while it is stored, at most once per report, so timing decides its
  // count and 600 is just the upper bound.
  EXPECT_EQ(steady_calls, 3 * kReports);
  EXPECT_LE(passing_calls, 3 * kReports);
}

}  // namespace
}  // namespace brendolax::app
