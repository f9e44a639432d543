/*
 * Runs FirstSync against a scripted host and checks what reaches the library, the progress calls
 * and the onboarding setting. Answer files a page under the cursor that asks for it, and Sync
 * wires the harness into the services. The run then starts at the cursor "" and follows each
 * page's next cursor, so pages have to be set before RunSync. HostMediaPages is checked
 * separately, without a sync.
 */
#include "core/intake/first_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "core/base/stop.h"
#include "core/intake/testing/intake_fixture.h"
#include "core/intake/testing/media_pages.h"

namespace brendolax::intake {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Page = base::Result<std::optional<::platform::LocalMediaItems>>;

// Progress is kept as text so that one comparison covers the order of a whole run. Import counts
// go to a list of their own, where they cannot crowd that order, and counts of other stages are
// dropped.
class RecordingProgress final : public FirstSyncProgress {
 public:
  std::vector<std::string> calls;
  std::vector<int32_t> import_counts;

  void SetWakeLockActive(bool active) override { calls.push_back(active ? "wake on" : "wake off"); }
  void Reset() override { calls.push_back("reset"); }
  void SetStageInProgress(std::string_view id) override {
    calls.push_back("in progress " + std::string(id));
  }
  void SetStageCount(std::string_view id, int32_t count) override {
    if (id == "import") import_counts.push_back(count);
  }
  void SetStageDone(std::string_view id, int32_t count) override {
    calls.push_back("done " + std::string(id) + " " + std::to_string(count));
  }
  std::shared_ptr<screens::OnboardingViewModel> Onboarding() override { return nullptr; }
};

// A first sync over the intake, with a scripted host and remote part.
struct FirstSyncHarness {
  FirstSyncHarness() {
    f_.SetSetting("backupMode", "all");
    f_.SetSetting("backupCamera", "true");
  }

  // The host's answers by cursor. A cursor it was not given, or asked for a
  // fourth time, answers count 0, so that a listing that never moves on ends.
  void Answer(const std::string& cursor, Page page) { pages_.insert_or_assign(cursor, page); }
  void RunSync(const base::Context& ctx = base::Context::Background()) { Sync().Run(ctx); }
  FirstSync Sync() {
    // The lambdas hold a pointer to the harness, so the FirstSync must not outlive it.
    // remote_sync_ is read when the call comes, which lets a test replace it before the run.
    return FirstSync(FirstSyncServices{
        .remote_sync = [this](const base::Context&,
                              screens::OnboardingViewModel*) { remote_sync_(); },
        .pages = [this](const std::string& cursor) -> Page {
          asked_.push_back(cursor);
          auto it = pages_.find(cursor);
          // The lookup comes first, so only scripted cursors are counted.
          if (it == pages_.end() || ++answers_[cursor] > 3) {
            return Page(testing::MediaPage({}, "", 0));
          }
          return it->second;
        },
        .intake = f_.intake(),
        .repo = f_.shared_repo(),
        .progress = progress_,
        .handle_session_invalidation = [this] { progress_.calls.push_back("session checked"); },
        .background = base::Context::Background(),
        .logger = f_.log().logger(),
    });
  }
  int64_t Media() { return f_.library().Count("SELECT COUNT(*) FROM media"); }
  std::optional<std::string> OnboardingDone() {
    return f_.library().SettingRow("syncOnboardingDone");
  }

  testing::IntakeFixture f_;
  RecordingProgress progress_;
  std::function<void()> remote_sync_ = [this] { progress_.calls.push_back("remote sync"); };
  std::map<std::string, Page> pages_;
  std::vector<std::string> asked_;
  std::map<std::string, int> answers_;
};

class FirstSyncTest : public ::testing::Test, public FirstSyncHarness {};

TEST_F(FirstSyncTest, DevicePagesAreTakenInAfterTheRemotePartAndCountedEveryHundredItems) {
  Answer("", testing::MediaPage(testing::Uris("/a/", 250), "c1", 250));
  Answer("c1", testing::MediaPage(testing::Uris("/b/", 250), "c2", 250));
  Answer("c2", testing::MediaPage(testing::Uris("/c/", 40), "c3", 40));
  RunSync();
  // c3 has no scripted page, so its count 0 is what ends this listing.
  EXPECT_THAT(asked_, ElementsAre("", "c1", "c2", "c3"));
  EXPECT_EQ(Media(), 540);
  // Reporting starts afresh on each page, at its first item and then every hundred: 250 items give
  // 1, 101 and 201, the second page begins at 250 + 1 = 251 and the third at 501. A counter
  // running across pages would report 301 instead of 251.
  EXPECT_THAT(progress_.import_counts, ElementsAre(1, 101, 201, 251, 351, 451, 501));
  EXPECT_THAT(progress_.calls, ElementsAre("wake on", "reset", "remote sync", "in progress import",
                                           "done import 540", "wake off", "session checked"));
  EXPECT_EQ(OnboardingDone(), "true");
}

TEST_F(FirstSyncTest, TheListingEndsAtCountZeroAtAHostErrorAndWithoutPages) {
  struct Case {
    std::string name;
    std::function<void(FirstSyncHarness&)> arrange;
    int64_t media;
  };
  const Case cases[] = {
      {"count 0 with items",
       [](FirstSyncHarness& t) {
         // The count decides, not the items: two items come with count 0 and neither is taken in.
         t.Answer("", testing::MediaPage({"/x/1", "/x/2"}, "c1", 0));
       },
       0},
      {"host error on the second page",
       [](FirstSyncHarness& t) {
         t.Answer("", testing::MediaPage({"/x/1", "/x/2"}, "c1", 2));
         // An error ends the listing but not the run: the first page's two items stay and the
         // stage is done with 2.
         t.Answer("c1", base::Error("permission revoked"));
       },
       2},
      {"no device pages", [](FirstSyncHarness& t) { t.Answer("", std::nullopt); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A harness per case keeps pages, ask counts and library rows out of the next case.
    FirstSyncHarness t;
    c.arrange(t);
    t.RunSync();
    EXPECT_EQ(t.Media(), c.media);
    EXPECT_THAT(t.progress_.calls, ::testing::Contains("done import " + std::to_string(c.media)));
    EXPECT_EQ(t.OnboardingDone(), "true");
  }
}

TEST_F(FirstSyncTest, APageThatCannotMoveOnEndsTheListing) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, ::platform::LocalMediaItems>> pages;
    std::vector<std::string> asked;
    // Includes the items of the page that ends the listing: 1 + 2 = 3 in the second case.
    int32_t handled;
  };
  const Case cases[] = {
      {"empty next cursor", {{"", testing::MediaPage({"/x/1", "/x/2"}, "", 2)}}, {""}, 2},
      {"unchanged next cursor",
       {{"", testing::MediaPage({"/x/0"}, "c1", 1)},
        {"c1", testing::MediaPage({"/x/1", "/x/2"}, "c1", 2)}},
       {"", "c1"},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirstSyncHarness t;
    for (const auto& [cursor, page] : c.pages) t.Answer(cursor, page);
    t.RunSync();
    // The exact list proves the stop. A run that followed c1 to itself would go on asking until
    // the harness answers count 0, giving "" and then c1 four times.
    EXPECT_THAT(t.asked_, ElementsAreArray(c.asked));
    EXPECT_THAT(t.progress_.calls, ::testing::Contains("done import " + std::to_string(c.handled)));
    EXPECT_EQ(t.OnboardingDone(), "true");
  }
}

TEST_F(FirstSyncTest, AnEndedRunStillTakesItsPageInButCannotMarkTheOnboardingDone) {
  Answer("", testing::MediaPage({"/x/1"}, "c1", 1));
  base::CancellableContext ctx = base::WithCancel(base::Context::Background());
  // Cancelled before the run starts: the page still goes in, while the setting is refused and only
  // a warning tells of it.
  ctx.cancel();
  RunSync(ctx.ctx);
  EXPECT_EQ(Media(), 1);
  EXPECT_TRUE(f_.log().Has(base::kLevelWarn, "initial sync: SetSetting OnboardingDone failed"));
  EXPECT_EQ(OnboardingDone(), std::nullopt);
}

TEST_F(FirstSyncTest, TheWakeLockGoesOffWhenTheRunStops) {
  // StopProgram leaves by throwing base::Stop, so the wake lock and the session check have to be
  // handled on that way out too.
  remote_sync_ = [] { base::StopProgram("remote part broke"); };
  EXPECT_THROW(RunSync(), base::Stop);
  EXPECT_THAT(progress_.calls, ElementsAre("wake on", "reset", "wake off", "session checked"));
  EXPECT_THAT(asked_, IsEmpty());
}

TEST(HostMediaPagesTest, OnlyPhonesAreAskedAndTheirErrorsComeBackUnchanged) {
  testing::IntakeFixture desktop("cli");
  auto none = HostMediaPages(desktop.host(), "cli")("");
  // Success without a page, which is different from the error a phone's host gives below.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  for (const std::string phone : {"android", "iOS"}) {
    testing::IntakeFixture f(phone);
    auto failed = HostMediaPages(f.host(), phone)("");
    ASSERT_FALSE(failed);
    // Equality, not a substring, so that any text wrapped around the host's error would show.
    EXPECT_EQ(failed.error().Message(), "not supported by the fake host");
  }
}

}  // namespace
}  // namespace brendolax::intake
