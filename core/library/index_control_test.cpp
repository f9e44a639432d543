/*
 * Drives IndexControl through real guards and checks the order of work: what waits for what, when
 * clustering runs, and when the samples are dropped. HeldIndexer blocks an index run at a known
 * point, so a test waits until it is entered, acts while the run is stuck, releases it and waits
 * for its end. RecordingTask gathers progress calls, and the test class's sync writes into the
 * same list, which shows where the syncs fall.
 */
#include "core/library/index_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <optional>

#include "core/library/task_index_observer.h"
#include "core/library/testing/search_fixture.h"
#include "core/search/testing/fake_indexer.h"

namespace brendolax::library {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const base::Context kIndexCtx = base::Context::Background();

// An indexer that holds each medium until released, whatever its context says,
// as a model run in progress does; then it labels the medium.
class HeldIndexer final : public search::Indexer {
 public:
  int64_t ID() const override { return search::kLabelTypeText; }
  std::string Name() const override { return "held"; }
  bool UsesAI() const override { return false; }
  base::Result<std::vector<search::SearchLabel>> IndexMediaItem(
      const base::Context &, const db::Medium &, const i18n::Translations &) override {
    // The entry is counted and announced before the wait, so WaitUntilEntered can wake while the
    // medium is still held.
    std::unique_lock lock(mu_);
    ++entered_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return released_; });
    return std::vector<search::SearchLabel>{
        {.type = ID(), .value = "late", .language_id = 0, .visible = true}};
  }
  // Waits for an entry after the last Rearm (or the start).
  void WaitUntilEntered() {
    std::unique_lock lock(mu_);
    // With one entry before Rearm, armed_at_ is 1, and only a second entry, raising entered_ to 2,
    // ends the wait.
    cv_.wait(lock, [&] { return entered_ > armed_at_; });
  }
  // Holds the next entry again: without it a second run would pass straight through, and
  // WaitUntilEntered would return before that run had begun.
  void Rearm() {
    std::lock_guard lock(mu_);
    released_ = false;
    armed_at_ = entered_;
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }
  int entered() {
    std::lock_guard lock(mu_);
    return entered_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int entered_ = 0;
  int armed_at_ = 0;  // entries before the last Rearm
  bool released_ = false;
};

// Every call of a task's progress, as text.
class RecordingTask final : public app::AsyncTaskObserver {
 public:
  void SetFinished(int64_t n) override { Add("finished " + std::to_string(n)); }
  void SetMessage(const std::string &text) override { Add("message " + text); }
  void SetTotal(int64_t n) override { Add("total " + std::to_string(n)); }
  void Add(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mu_);
    return std::exchange(calls_, {});
  }

 private:
  std::mutex mu_;
  std::vector<std::string> calls_;
};

// A medium the indexers have still to handle.
int64_t Indexable(testing::SearchFixture &s) {
  db::Medium m{.state = 1};
  m.meta_data = *db::EncodeMetaData(api::MediaMetaData{.name = "m.jpg"});
  return s.lib().Add(m);
}

class IndexControlTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed: an index run still going uses run_ and control_.
  ~IndexControlTest() override { control_.WaitForIndex(); }

  bool Logged(std::string_view text) {
    return s_.lib().log().Text().find(text) != std::string::npos;
  }

  testing::SearchFixture s_;
  RecordingTask task_;
  // guard_ calls through this because the two depend on each other: control_ takes the guard, and
  // the guard's run needs control_. SetUp fills it once both exist, before any start.
  std::function<void(const base::Context &)> run_;
  utils::ReentrantGuard guard_{[this](const base::Context &ctx) { run_(ctx); }};
  IndexControl control_{
      s_.parts(),
      IndexServices{.index = s_.index(),
                    .faces = s_.faces(),
                    .index_task = guard_,
                    .sync_and_wait = [this](const base::Context &) { task_.Add("sync"); }},
      s_.caches()};
  void SetUp() override {
    run_ = [this](const base::Context &ctx) { control_.StartIndexSync(ctx); };
  }
};

// While the indexer holds a medium, a reset must block. After the release the run may still store
// its label "late", and the tables must be empty at the end all the same.
TEST_F(IndexControlTest, ResetsWaitForTheRunningIndexTaskBeforeTheyReset) {
  const struct {
    const char *name;
    base::Result<> (IndexControl::*reset)(const base::Context &);
  } cases[] = {{"search", &IndexControl::ResetSearchIndex},
               {"faces", &IndexControl::ResetFaceIndex}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    testing::SearchFixture s;
    auto held = std::make_shared<HeldIndexer>();
    s.index().AddIndexer(held);
    const int64_t m = Indexable(s);
    s.AddPerson(7, "Anna");
    s.AddFace(1, m, 7);
    std::optional<IndexControl> control;
    // The guard is built before the control, so its run reaches the control through the optional,
    // which emplace fills before the first start.
    utils::ReentrantGuard guard([&](const base::Context &ctx) { control->StartIndexSync(ctx); });
    control.emplace(s.parts(),
                    IndexServices{s.index(), s.faces(), guard, [](const base::Context &) {}},
                    s.caches());
    control->StartIndex(kIndexCtx);
    held->WaitUntilEntered();
    // A thread of its own is needed: a deferred call would not begin until get, and the wait below
    // would report deferred, not timeout.
    auto reset = std::async(std::launch::async, [&] { return (*control.*c.reset)(kIndexCtx); });
    // The run holds its medium: the reset must not have gone ahead of it.
    EXPECT_EQ(reset.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Must precede get: the reset waits for the run, and the run for this release.
    held->Release();
    EXPECT_TRUE(reset.get());
    EXPECT_FALSE(guard.IsRunning());
    if (c.reset == &IndexControl::ResetSearchIndex) {
      EXPECT_EQ(s.Count("SELECT COUNT(*) FROM search_label"), 0);
      EXPECT_EQ(s.Count("SELECT COUNT(*) FROM search_label_media"), 0);
    } else {
      EXPECT_EQ(s.Count("SELECT COUNT(*) FROM face_embeddings"), 0);
    }
  }
}

TEST_F(IndexControlTest, TheIndexTaskClustersOnlyWithTheFlagAndAlwaysDropsTheSamples) {
  auto held = std::make_shared<HeldIndexer>();
  s_.index().AddIndexer(held);
  Indexable(s_);
  // False comes first because the log keeps the lines of both rounds; after a round with the flag
  // on, the clustering lines would be found in either case.
  for (bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    s_.SetFeature("face_recognition", flag);
    // Without its label links the medium counts as unhandled, so the second round enters the
    // indexer again.
    s_.lib().db().Exec("DELETE FROM search_label_media");
    held->Rearm();
    control_.StartIndex(kIndexCtx);
    held->WaitUntilEntered();
    control_.StartIndex(kIndexCtx);  // ignored while the run holds its medium
    held->Release();
    control_.WaitForIndex();
    EXPECT_TRUE(Logged("Finished indexing"));
    EXPECT_EQ(Logged("Starting face clustering"), flag);
    EXPECT_EQ(Logged("Finished clustering faces"), flag);
    // Invalidations gives what came since its last call, so each round shows one entry.
    EXPECT_THAT(s_.Invalidations(), ElementsAre("indexing finished"));
  }
  // Two rounds give two entries: the second StartIndex in each added no run.
  EXPECT_EQ(held->entered(), 2);
}

// The stop comes while the medium is held, and HeldIndexer ignores its context, so the run can act
// on it only after the release. The clustering line shows that the flag is read under a context
// the stop does not reach.
TEST_F(IndexControlTest, AStoppedRunLogsNoIndexingErrorButStillTriesToCluster) {
  s_.SetFeature("face_recognition", true);
  auto held = std::make_shared<HeldIndexer>();
  s_.index().AddIndexer(held);
  Indexable(s_);
  control_.StartIndex(kIndexCtx);
  held->WaitUntilEntered();
  control_.StopIndex();
  held->Release();
  control_.WaitForIndex();
  EXPECT_FALSE(Logged("indexing error"));
  EXPECT_TRUE(Logged("Starting face clustering"));
  EXPECT_THAT(s_.Invalidations(), ElementsAre("indexing finished"));
}

TEST(TaskIndexObserverTest, TotalIsTheLargestPendingCountOfAPhase) {
  RecordingTask task;
  TaskIndexObserver progress(task);
  // The first count, 40, becomes the total; finished is the total less the pending count, so 25
  // pending gives 15 and 0 gives 40.
  for (int64_t pending : {40, 25, 0}) progress.SetPending("indexing", pending);
  progress.SetPending("", 0);
  EXPECT_THAT(task.Take(), ElementsAre("total 40", "message indexing", "finished 0",
                                       "message indexing", "finished 15", "message indexing",
                                       "finished 40", "message ", "finished 40"));
  // Restart forgets the total of 40, so the next count of 5 sets a new one and starts at 0
  // finished.
  progress.Restart();
  progress.SetPending("clustering", 5);
  EXPECT_THAT(task.Take(), ElementsAre("total 5", "message clustering", "finished 0"));
}

TEST_F(IndexControlTest, ReindexSyncsIndexesClustersAndSyncsAgain) {
  auto indexer = std::make_shared<search::testing::FakeIndexer>(search::kLabelTypeText, "text");
  s_.index().AddIndexer(indexer);
  const int64_t m = Indexable(s_);
  ASSERT_TRUE(control_.TriggerReIndex(kIndexCtx, task_));
  EXPECT_THAT(indexer->Seen(), ElementsAre(m));
  const auto calls = task_.Take();
  // At least six calls keep the first three and the last three apart; what indexing and clustering
  // report between them is left open.
  ASSERT_GE(calls.size(), 6u);
  EXPECT_THAT(std::vector(calls.begin(), calls.begin() + 3),
              ElementsAre("total 0", "message Synchronizing with server", "sync"));
  EXPECT_THAT(std::vector(calls.end() - 3, calls.end()),
              ElementsAre("total 0", "message Synchronizing with server", "sync"));
  EXPECT_THAT(s_.Invalidations(), ElementsAre("search index rebuilt"));
}

TEST_F(IndexControlTest, MaintenanceFailuresKeepTheSamples) {
  // No indexer of type 3 was added, so the run fails and no invalidation follows.
  auto missing = control_.ReindexLabelType(kIndexCtx, 3, task_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "indexer 3 not found");
  EXPECT_THAT(s_.Invalidations(), IsEmpty());

  ASSERT_TRUE(control_.TriggerFaceClustering(kIndexCtx, task_));
  ASSERT_TRUE(control_.TriggerResetFaceClustering(kIndexCtx, task_));
  ASSERT_TRUE(control_.ResetSearchIndex(kIndexCtx));
  EXPECT_THAT(s_.Invalidations(), ElementsAre("face clustering finished", "face clustering rebuilt",
                                              "search index reset"));
}

TEST_F(IndexControlTest, FaceParametersAreStoredAndOutOfRangeDensitiesRefused) {
  const FaceRecognitionParams defaults = control_.GetFaceRecognitionParameters();
  EXPECT_EQ(defaults, (FaceRecognitionParams{s_.faces().GetClusterParams().min_density,
                                             s_.faces().GetClusterParams().threshold}));
  ASSERT_TRUE(control_.SetFaceRecognitionParameters(kIndexCtx, {4, 0.5}));
  EXPECT_EQ(control_.GetFaceRecognitionParameters(), (FaceRecognitionParams{4, 0.5}));
  // The sum is made in 64 bits, as adding 1 to the largest int would overflow. The last check
  // shows that the refused call left {4, 0.5} in place.
  auto refused = control_.SetFaceRecognitionParameters(
      kIndexCtx, {int64_t{std::numeric_limits<int>::max()} + 1, 0.5});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Message(), HasSubstr("invalid minimum density"));
  EXPECT_TRUE(Logged("Failed to set clustering parameters"));
  EXPECT_EQ(control_.GetFaceRecognitionParameters(), (FaceRecognitionParams{4, 0.5}));
}

}  // namespace
}  // namespace brendolax::library
