/*
 * Exercises the service against a real repository, with fake indexers in place of the real ones.
 * Each fake returns the result scripted for a medium, or no labels when none is scripted, and
 * records the media it has seen. The tests then check the stored label rows, the observer's
 * reports and the captured log. Failures of the store are provoked with SQL on the test database,
 * such as a dropped table or a trigger.
 */
#include "core/search/index_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/search/testing/fake_indexer.h"
#include "core/search/testing/search_library.h"

namespace brendolax::search {
namespace {

using ::testing::ElementsAre;
using testing::FakeIndexer;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::LabelRow;
using ::testing::Not;
using ::testing::Pair;
using testing::RecordingObserver;
using ::testing::UnorderedElementsAre;

// The language ID that a default-built Translations gives to placeholder rows.
constexpr int64_t kEnglish = 1;

// The service holds references to the repository and the translations, so service_ is declared
// last: members are destroyed in reverse order, and it goes first.
class IndexServiceTest : public ::testing::Test {
 protected:
  // Each call replaces the service, and a reference from an earlier call is then dangling. The
  // library and the log carry over, so a new service sees what the former one stored.
  IndexService& Service(std::vector<std::shared_ptr<Indexer>> indexers, int workers = 4) {
    service_ = std::make_unique<IndexService>(lib_.repo(), log_.logger(), translations_,
                                              std::move(indexers), workers);
    return *service_;
  }
  // The ID doubles as the label type of the stored rows, so it is also the number to pass to
  // IndexMediaItemsForType.
  std::shared_ptr<FakeIndexer> Fake(int64_t id, std::string name, bool ai = false) {
    return std::make_shared<FakeIndexer>(id, std::move(name), ai);
  }
  int64_t Medium() { return lib_.AddMedium().id; }
  // The number of log lines holding `text`, and the last of them.
  int64_t Count(std::string_view text) {
    return std::ranges::count_if(
        log_.Lines(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  // Searches from the end because the log gathers the lines of the whole test. Without a match it
  // returns an empty string, which makes a HasSubstr check fail.
  std::string LastLine(std::string_view text) {
    const std::vector<std::string> lines = log_.Lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (it->find(text) != std::string::npos) return *it;
    }
    return {};
  }
  // A failed ASSERT_TRUE returns from this helper only; the calling test is marked as failed but
  // runs on.
  void Enable(const char* flag) { ASSERT_TRUE(lib_.repo().SetFeatureEnabled(ctx_, flag, true)); }

  base::Context ctx_;
  testing::SearchLibrary lib_;
  i18n::Translations translations_;
  base::LogCapture log_;
  std::unique_ptr<IndexService> service_;
};

// Covers both ways a medium becomes handled: a real label and the placeholder.
TEST_F(IndexServiceTest, APassStoresLabelsOrThePlaceholderAndSkipsHandledMedia) {
  const int64_t labelled = Medium(), empty = Medium();
  auto camera = Fake(7, "camera");
  // Only `labelled` has a scripted result; for `empty` the fake returns no labels.
  camera->Return(labelled, std::vector<SearchLabel>{{.value = "Canon", .auto_complete_order = 10}});
  IndexService& service = Service({camera});
  ASSERT_TRUE(service.IndexMediaItemsWith(ctx_, *camera, nullptr));

  // The label sets no language, so the row holds 0, while the placeholder below takes the language
  // of the translations.
  EXPECT_THAT(lib_.Labels(labelled), ElementsAre(LabelRow{0, 7, "Canon", 10, false}));
  EXPECT_THAT(lib_.Labels(empty), ElementsAre(LabelRow{kEnglish, 7, "", 99999, false}));
  ASSERT_TRUE(service.IndexMediaItemsWith(ctx_, *camera, nullptr));
  // Seen() adds up over both passes: two media from the first and none from the second.
  EXPECT_EQ(camera->Seen().size(), 2u);  // the second pass found nothing to do
}

// Three outcomes in one pass: an error, a success without labels and a cancellation. The pass
// itself succeeds, since only a failure to list the media would fail it.
TEST_F(IndexServiceTest, AFailingMediumIsLoggedAndOfferedAgainByTheNextPass) {
  const int64_t failing = Medium(), fine = Medium(), cancelled = Medium();
  auto geo = Fake(1, "geo");
  geo->Return(failing, base::Error("no tile"));
  geo->Return(cancelled, base::ErrCanceled());
  IndexService& service = Service({geo});
  ASSERT_TRUE(service.IndexMediaItemsWith(ctx_, *geo, nullptr));

  // Neither medium gets even a placeholder, because index_one returns before StoreLabels. That is
  // what keeps them on the list checked at the end.
  EXPECT_THAT(lib_.Labels(failing), IsEmpty());
  EXPECT_THAT(lib_.Labels(cancelled), IsEmpty());
  EXPECT_THAT(lib_.Labels(fine), Not(IsEmpty()));
  const std::string log = log_.Text();
  EXPECT_THAT(log, HasSubstr("msg=\"error indexing media item\" indexer=geo id=" +
                             std::to_string(failing) + " name=m.jpg err=\"no tile\""));
  // A cancellation is no indexing error.
  EXPECT_THAT(log, Not(HasSubstr("id=" + std::to_string(cancelled) + " name")));
  // Type 1 is the ID of the geo fake. The medium that went through is missing from the list
  // because its placeholder counts.
  EXPECT_THAT(service.GetNotIndexedMediaItems(ctx_, 1).value(),
              UnorderedElementsAre(::testing::Field(&db::Medium::id, failing),
                                   ::testing::Field(&db::Medium::id, cancelled)));
}

// The pass reports the total first and then total minus stored: 3, then 3-1=2, 3-2=1 and 3-3=0.
TEST_F(IndexServiceTest, ProgressCountsDownAsMediaAreStoredAndEndsEmpty) {
  for (int i = 0; i < 3; ++i) Medium();
  RecordingObserver observer;
  auto time = Fake(0, "time");
  // One worker keeps the reports in a fixed order; with several, two media could finish together
  // and report out of turn.
  ASSERT_TRUE(Service({time}, 1).IndexMediaItems(ctx_, &observer));
  EXPECT_THAT(
      observer.Reports(),
      ElementsAre(Pair("Preparing time travel", 3), Pair("Preparing time travel", 2),
                  Pair("Preparing time travel", 1), Pair("Preparing time travel", 0), Pair("", 0)));

  // Nothing left: the caption with 0, and no lines about found media or the pool.
  RecordingObserver again;
  ASSERT_TRUE(service_->IndexMediaItemsForType(ctx_, 0, &again));
  // No closing pair with an empty caption here, since a pass for one type does not go through
  // PassesOf.
  EXPECT_THAT(again.Reports(), ElementsAre(Pair("Preparing time travel", 0)));
  // From the first pass only.
  EXPECT_EQ(Count("found not indexed media items"), 1);
  EXPECT_EQ(Count("starting indexing with worker pool"), 1);
}

// The worker count is read from the log line that a pass writes when it has media to handle.
TEST_F(IndexServiceTest, ModelIndexersGetHalfTheWorkersButNeverNone) {
  Medium();
  const struct {
    int workers;
    bool ai;
    // Integer division gives 3/2=1 for a model. Both 1/2=0 with a model and a plain 0 are raised
    // to 1.
    int want;
  } cases[] = {{4, false, 4}, {4, true, 2}, {3, true, 1}, {1, true, 1}, {0, false, 1}};
  for (const auto& c : cases) {
    auto indexer = Fake(2, "ocr", c.ai);
    ASSERT_TRUE(Service({indexer}, c.workers).IndexMediaItemsWith(ctx_, *indexer, nullptr));
    // Makes the medium unhandled again for the next case. Otherwise that pass would find nothing
    // and write no pool line, and LastLine would return the one of the case before.
    ASSERT_TRUE(lib_.repo().DeleteMediaRelationsForLabelType(ctx_, 2));
    EXPECT_THAT(LastLine("starting indexing with worker pool"),
                HasSubstr("workers=" + std::to_string(c.want)))
        << c.workers << (c.ai ? " with a model" : "");
  }
}

// Uses six indexers, of which three belong to the quick pass, to tell apart what ran from what was
// skipped.
TEST_F(IndexServiceTest, PassesRunInOrderStopAtAFailureAndQuickOnesSkipTheRest) {
  Medium();
  std::vector<std::shared_ptr<FakeIndexer>> fakes = {Fake(0, "time"),       Fake(1, "geo"),
                                                     Fake(6, "keyword"),    Fake(7, "camera"),
                                                     Fake(4, "face", true), Fake(2, "ocr", true)};
  // The iterator range converts each pointer to the base type, while `fakes` keeps its own
  // pointers for the checks on Seen().
  IndexService& service = Service({fakes.begin(), fakes.end()});
  ASSERT_TRUE(service.QuickIndexItems(ctx_, nullptr));
  std::vector<std::string> ran;
  for (const auto& f : fakes) {
    if (!f->Seen().empty()) ran.push_back(f->Name());
  }
  // The names are gathered in registration order, so this proves which indexers ran; the order of
  // running is not visible here.
  EXPECT_THAT(ran, ElementsAre("time", "geo", "camera"));

  // No fake has the ID 5.
  auto missing = service.IndexMediaItemsForType(ctx_, 5, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "indexer 5 not found");

  lib_.fixture().Exec("DROP TABLE search_label_media");
  RecordingObserver observer;
  auto failed = service.IndexMediaItems(ctx_, &observer);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().Message(), HasSubstr("failed to get not indexed media items: "));
  // Listing the media fails before the caption is set, so the closing report is the only one.
  EXPECT_THAT(observer.Reports(), ElementsAre(Pair("", 0)));
  EXPECT_EQ(Count("msg=\"using indexer time\""), 2);  // the quick pass and this one
  // Once from the quick pass; the full pass stopped at the time indexer before reaching geo.
  EXPECT_EQ(Count("msg=\"using indexer geo\""), 1);
}

// A model indexer is dropped by no_ai, and the face indexer also needs face_recognition. With both
// flags on, no_ai wins and only the time indexer is left.
TEST_F(IndexServiceTest, SingleMediumIndexingFollowsTheFeatureFlags) {
  const struct {
    std::vector<const char*> flags;
    std::vector<std::string> want;
  } cases[] = {
      {{}, {"time", "ocr"}},
      {{"face_recognition"}, {"time", "face", "ocr"}},
      {{"face_recognition", "no_ai"}, {"time"}},
  };
  for (const auto& c : cases) {
    for (const char* flag : {"face_recognition", "no_ai"}) {
      // The flags live in the repository and outlast a case, so both are cleared before the case
      // sets its own.
      ASSERT_TRUE(lib_.repo().SetFeatureEnabled(ctx_, flag, false));
    }
    for (const char* flag : c.flags) Enable(flag);
    std::vector<std::shared_ptr<FakeIndexer>> fakes = {Fake(0, "time"), Fake(4, "face", true),
                                                       Fake(2, "ocr", true)};
    // A new medium for each case, so that rows from the case before do not count.
    const int64_t id = Medium();
    ASSERT_TRUE(Service({fakes.begin(), fakes.end()})
                    .IndexMediaItem(ctx_, *lib_.repo().FindMediaById(ctx_, id)));
    std::vector<std::string> ran;
    for (const auto& f : fakes) {
      if (!f->Seen().empty()) ran.push_back(f->Name());
    }
    EXPECT_EQ(ran, c.want) << c.flags.size() << " flags";
    // Skipped indexers leave no row, so the number of rows equals the number of indexers that ran.
    EXPECT_EQ(lib_.Labels(id).size(), c.want.size());  // a placeholder from each
  }
}

// Contrasts the two kinds of failure: an indexer's error is logged and the next indexer runs, a
// store's error ends the call.
TEST_F(IndexServiceTest, SingleMediumIndexingGoesOnAfterAFailingIndexerButNotAfterAFailedStore) {
  const db::Medium medium = lib_.AddMedium();
  auto time = Fake(0, "time"), camera = Fake(7, "camera");
  time->Return(medium.id, base::Error("broken"));
  camera->Return(medium.id, std::vector<SearchLabel>{{.value = "boom"}, {.value = "Nikon"}});
  IndexService& service = Service({time, camera});
  ASSERT_TRUE(service.IndexMediaItem(ctx_, medium));
  EXPECT_THAT(log_.Text(),
              HasSubstr("msg=\"indexer failed for media item\" indexer=time media_id=" +
                        std::to_string(medium.id) + " file=m.jpg err=broken"));
  // Both rows come from the camera fake; the failed time indexer stored nothing.
  EXPECT_EQ(lib_.Labels(medium.id).size(), 2u);

  // A failure of the store itself is returned, and leaves none of the medium's labels.
  lib_.fixture().Exec(
      "CREATE TRIGGER boom BEFORE INSERT ON search_label WHEN NEW.text = 'boom'"
      " BEGIN SELECT json('{'); END");
  // Clears the links and then the label rows of the first run, so that 'boom' has to be inserted
  // anew and fires the trigger. Its malformed JSON raises an ordinary SQL error; a constraint
  // violation would be skipped by the store.
  ASSERT_TRUE(lib_.repo().DeleteMediaRelationsForLabelType(ctx_, 7));
  lib_.fixture().Exec("DELETE FROM search_label");
  EXPECT_FALSE(service.IndexMediaItem(ctx_, medium));
  // 'Nikon' is absent too, as the labels of a medium are stored in one transaction.
  EXPECT_THAT(lib_.Labels(medium.id), IsEmpty());

  // A medium deleted meanwhile is no failure.
  db::Medium gone = medium;
  // An ID that no medium has. The time fake has no script for it and leads to a placeholder, the
  // camera fake gives a label, so both kinds of row meet the missing medium.
  gone.id += 100;
  camera->Return(gone.id, std::vector<SearchLabel>{{.value = "Nikon"}});
  EXPECT_TRUE(service.IndexMediaItem(ctx_, gone));
}

// Runs the same medium three times, with no labels, with one label and with an error, rescripting
// the fake between the runs.
TEST_F(IndexServiceTest, TimeIndexingRunsTheTimeIndexerAloneWithoutPlaceholder) {
  const db::Medium medium = lib_.AddMedium();
  auto time = Fake(0, "time"), camera = Fake(7, "camera");
  IndexService& service = Service({time, camera});
  ASSERT_TRUE(service.TimeIndexMediaItem(ctx_, medium));
  // An empty result stores nothing at all here, where a pass would have left a placeholder.
  EXPECT_THAT(lib_.Labels(medium.id), IsEmpty());
  time->Return(medium.id, std::vector<SearchLabel>{{.value = "2024", .language_id = 1}});
  ASSERT_TRUE(service.TimeIndexMediaItem(ctx_, medium));
  EXPECT_THAT(lib_.Labels(medium.id), ElementsAre(LabelRow{1, 0, "2024", 0, false}));
  EXPECT_TRUE(camera->Seen().empty());

  time->Return(medium.id, base::Error("broken"));
  auto failed = service.TimeIndexMediaItem(ctx_, medium);
  ASSERT_FALSE(failed);
  // The indexer's own message arrives unchanged, with no prefix added on the way.
  EXPECT_EQ(failed.error().Message(), "broken");
}

// The ID decides, not the name: "other time" is refused because 0 is taken, although no indexer
// has that name.
TEST_F(IndexServiceTest, RegistrationKeepsOneIndexerPerType) {
  IndexService& service = Service({Fake(0, "time")});
  service.AddIndexer(Fake(0, "other time"));
  service.AddIndexer(Fake(1, "geo"));
  ASSERT_EQ(service.indexers().size(), 2u);
  EXPECT_EQ(service.indexers()[1]->Name(), "geo");
  EXPECT_THAT(log_.Text(), HasSubstr("msg=\"Indexer already exists\" name=\"other time\" id=0"));
  EXPECT_THAT(log_.Text(), HasSubstr("msg=\"Added new indexer\" name=geo id=1"));
}

// Stands for a platform that cannot tell its worker count, which leads NewIndexService to its
// default.
class FailingWorkerCount : public WorkerCountSource {
 public:
  base::Result<int> GetWorkerCount() override { return base::Error("no cpu info"); }
};

TEST_F(IndexServiceTest, WithoutAWorkerCountTwoWorkersRun) {
  // Needed for the last check: a pass without media writes no line with the number of workers.
  Medium();
  FailingWorkerCount platform;
  // Not a model indexer, so it gets both default workers; one with a model would get 2/2=1.
  auto time = Fake(0, "time");
  auto service = NewIndexService(lib_.repo(), log_.logger(), translations_, {time}, platform);
  ASSERT_TRUE(service->IndexMediaItems(ctx_, nullptr));
  EXPECT_THAT(log_.Text(),
              HasSubstr("msg=\"failed to get worker count, using default\" err=\"no cpu info\""));
  EXPECT_THAT(log_.Text(), HasSubstr("workers=2"));
}

}  // namespace
}  // namespace brendolax::search
