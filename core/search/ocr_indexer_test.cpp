/*
 * Runs the text indexer against a recognition and a thumbnail source held in memory, and checks
 * the labels it makes, the image files it asks for and in what order, and what it logs. A test
 * lists the existing representations in `have`, gives paths their outcomes in the recognition, and
 * then indexes a medium. Paths are built from the medium's id, so medium 1 is read at "/1/1920le"
 * or "/1/orig". Failures and cancellation come in through the recognition's work, which can return
 * an error or block.
 */
#include "core/search/ocr_indexer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/base/format.h"
#include "core/base/testing/log_capture.h"

namespace brendolax::search {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr int64_t kPhoto = 0, kVideo = 1;

// Recognition that answers each path with a fixed outcome and notes the paths asked.
class FakeRecognition : public TextRecognition {
 public:
  using Work = utils::DefaultAsyncTask::Work;

  // The outcome is copied into the closure, so the same path can be asked again and gives the same
  // answer. The context is ignored.
  void Answer(const std::string& path, base::Result<std::string> outcome) {
    Set(path, [outcome](const base::Context&) { return outcome; });
  }
  // Replaces earlier work for the path, which lets a test change an answer between two indexings.
  // It takes no lock, so it must not run while a recognition is being started.
  void Set(const std::string& path, Work work) { work_[path] = std::move(work); }

  // Notes the path before looking it up, so Asked() also lists paths without an answer. Such a
  // path fails right here and no task is made; a path with work gives a task, and a failure set
  // for it comes out of that task instead.
  base::Result<std::unique_ptr<utils::AsyncTask>> RunOcr(const std::string& path) override {
    std::lock_guard lock(mu_);
    asked_.push_back(path);
    const auto it = work_.find(path);
    if (it == work_.end()) return base::Errorf("open %s: no such file", path);
    return utils::NewDefaultAsyncTask(it->second);
  }
  std::vector<std::string> Asked() {
    std::lock_guard lock(mu_);
    return asked_;
  }

 private:
  std::map<std::string, Work> work_;
  std::mutex mu_;
  std::vector<std::string> asked_;
};

// Representations at "/<id>/<name>" for the ones listed.
class FakeThumbnails : public ThumbnailPaths {
 public:
  // Gives the path only when `have` lists it: id 1 with "1920le" makes "/1/1920le", and without
  // that entry the result is nullopt.
  std::optional<std::string> GetThumbnailPath(const base::Context&, int64_t media_id,
                                              std::string_view representation) override {
    std::string path = "/" + std::to_string(media_id) + "/" + std::string(representation);
    if (!have.contains(path)) return std::nullopt;
    return path;
  }
  std::set<std::string> have;
};

class OCRIndexerTest : public ::testing::Test {
 protected:
  // Indexes one medium and returns the label texts alone, or passes on the failure through BX_TRY.
  // Each label is compared whole with one built from its own value, so any other field that is off
  // fails the calling test, while the text is left for the caller to check.
  base::Result<std::vector<std::string>> Sentences(const db::Medium& medium,
                                                   const base::Context& ctx = {}) {
    auto labels = BX_TRY(indexer_.IndexMediaItem(ctx, medium, translations_));
    std::vector<std::string> out;
    for (const SearchLabel& l : labels) {
      EXPECT_EQ(l, (SearchLabel{kLabelTypeText, l.value, kLanguageNeutral, 2, true}));
      out.push_back(l.value);
    }
    return out;
  }

  FakeRecognition ocr_;
  FakeThumbnails thumbs_;
  base::LogCapture log_;
  i18n::Translations translations_;
  // Declared last: members are built in declaration order, and this one takes the recognition, the
  // thumbnails and the log's logger.
  OCRIndexer indexer_{ocr_, thumbs_, log_.logger()};
};

// The local reference is what lets this photo fall back to its original. The original is still
// read at the path the thumbnails give, "/1/orig", and not at the reference.
const db::Medium kLocalPhoto{.id = 1, .local_reference = "/p/a.jpg", .type = kPhoto};

// Both files exist and would answer differently, so the labels show which one was read. Of the
// recognised text two labels remain: closing marks and outer spaces are gone, and "ok" gives none.
TEST_F(OCRIndexerTest, APhotosLargeRenditionIsReadAndItsSentencesBecomeLabels) {
  thumbs_.have = {"/1/orig", "/1/1920le"};
  ocr_.Answer("/1/orig", "Original print");
  ocr_.Answer("/1/1920le", "Hotel Sacher. ok|||  Open daily!");
  EXPECT_THAT(Sentences(kLocalPhoto).value(), ElementsAre("Hotel Sacher", "Open daily"));
  EXPECT_THAT(ocr_.Asked(), ElementsAre("/1/1920le"));
}

TEST_F(OCRIndexerTest, OnlyAPhotosOwnFileStandsInForARenditionThatCannotBeRead) {
  const struct {
    const char* name;
    db::Medium medium;
    std::set<std::string> have;
    // Has three states: nullopt sets no answer, an inner error makes the recognition fail, and an
    // inner "" is a successful reading that found no text. Only the last must not lead to the
    // original.
    std::optional<base::Result<std::string>> large;  // what the rendition gives
    std::vector<std::string> asked;
    const char* label;    // "" for none
    const char* warning;  // "" for none
  } cases[] = {
      {"a video",
       {.id = 1, .local_reference = "/v.mp4", .type = kVideo},
       {"/1/orig", "/1/1920le"},
       "Large print",
       {"/1/1920le"},
       "Large print",
       ""},
      {"a photo known only to the service",
       {.id = 1, .type = kPhoto},
       {"/1/orig", "/1/1920le"},
       "Large print",
       {"/1/1920le"},
       "Large print",
       ""},
      // Most photos show no text: the original is not read again for nothing.
      {"no text in the rendition",
       kLocalPhoto,
       {"/1/orig", "/1/1920le"},
       "",
       {"/1/1920le"},
       "",
       ""},
      {"no rendition",
       kLocalPhoto,
       {"/1/orig"},
       std::nullopt,
       {"/1/orig"},
       "Original print",
       "Failed to run OCR on medium thumbnail, falling back to original path\" id=1 "
       "error=\"could not get 1920le\""},
      {"the rendition does not read",
       kLocalPhoto,
       {"/1/orig", "/1/1920le"},
       base::Error("webp: broken"),
       {"/1/1920le", "/1/orig"},
       "Original print",
       "error=\"failed to run OCR on medium thumbnail: webp: broken\""},
  };
  // Recognition, log and indexer are new for each case because asked paths and log lines pile up
  // in them. The fixture's thumbnails are shared, so `have` is overwritten each time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRecognition ocr;
    base::LogCapture log;
    OCRIndexer indexer(ocr, thumbs_, log.logger());
    thumbs_.have = c.have;
    if (c.large) ocr.Answer("/1/1920le", *c.large);
    ocr.Answer("/1/orig", "Original print");
    auto labels = indexer.IndexMediaItem({}, c.medium, translations_);
    ASSERT_TRUE(labels);
    std::vector<std::string> values;
    for (const SearchLabel& l : *labels) values.push_back(l.value);
    EXPECT_EQ(values, *c.label ? std::vector<std::string>{c.label} : std::vector<std::string>{});
    EXPECT_EQ(ocr.Asked(), c.asked);
    const std::string warnings = log.Text();
    if (*c.warning) {
      EXPECT_THAT(warnings, HasSubstr(c.warning));
    } else {
      // Lines of other levels may be there; only a warning would be wrong.
      EXPECT_THAT(warnings, ::testing::Not(HasSubstr("level=WARN")));
    }
  }
}

// The steps build on one another, as `have` and the answers carry over from call to call. A medium
// that cannot fall back reports the rendition's error, while a photo with a local file reports the
// error of its original, which was tried last.
TEST_F(OCRIndexerTest, AMediumFailsWhenNothingCanBeRead) {
  const db::Medium video{.id = 1, .type = kVideo};
  const db::Medium remote_photo{.id = 1, .type = kPhoto};
  auto missing = Sentences(remote_photo);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "could not get 1920le");
  // A video without a still has nothing to read, which fails nothing.
  auto still_missing = Sentences(video);
  ASSERT_TRUE(still_missing) << still_missing.error().Message();
  EXPECT_THAT(*still_missing, IsEmpty());
  EXPECT_THAT(log_.Text(), HasSubstr("level=WARN msg=\"Could not get a still of the video"));

  thumbs_.have = {"/1/1920le"};
  ocr_.Answer("/1/1920le", base::Error("text recognition failed"));
  auto failed = Sentences(video);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(),
            "failed to run OCR on medium thumbnail: text recognition failed");
  // The rendition still fails and "/1/orig" is not listed yet, so the fallback starts but finds no
  // path.
  auto no_original = Sentences(kLocalPhoto);
  ASSERT_FALSE(no_original);
  EXPECT_EQ(no_original.error().Message(), "could not get original path");
  thumbs_.have.insert("/1/orig");
  ocr_.Answer("/1/orig", base::Error("unsupported image format: cr3"));
  auto neither = Sentences(kLocalPhoto);
  ASSERT_FALSE(neither);
  EXPECT_EQ(neither.error().Message(),
            "failed to run OCR on original path: unsupported image format: cr3");

  // Replaces the failing answer. The reading now succeeds but holds only numbers, so the result is
  // an empty list and not a failure.
  ocr_.Answer("/1/1920le", "42 | 7.5");
  EXPECT_THAT(Sentences(video).value(), IsEmpty());
}

// The order is forced: the work signals that it has started, the second thread then cancels, and
// the work wakes and returns its context's error. Cancelling without waiting for the signal might
// end the pass before the recognition runs, and a running task would go untested.
TEST_F(OCRIndexerTest, CancellingStopsTheRecognitionWithoutAFallbackOrWarning) {
  thumbs_.have = {"/1/orig", "/1/1920le"};
  std::promise<void> started;
  std::atomic<bool> task_cancelled = false;
  ocr_.Set("/1/1920le", [&](const base::Context& task) -> base::Result<std::string> {
    // A promise can be set only once, so this work must not run a second time.
    started.set_value();
    task.Wait();
    task_cancelled = true;
    return *task.Err();
  });
  base::CancellableContext pass = base::WithCancel(base::Context::Background());
  std::thread canceller([&] {
    started.get_future().wait();
    pass.cancel();
  });
  auto labels = Sentences(kLocalPhoto, pass.ctx);
  // Joined before the first ASSERT, which may leave the function: destroying a thread that is
  // still joinable ends the program.
  canceller.join();
  ASSERT_FALSE(labels);
  EXPECT_TRUE(labels.error().Is(base::ErrCanceled()));
  // Shows that the cancel reached the task's own context and not just the caller waiting for it.
  EXPECT_TRUE(task_cancelled);
  EXPECT_THAT(ocr_.Asked(), ElementsAre("/1/1920le"));
  EXPECT_THAT(log_.Text(), ::testing::Not(HasSubstr("level=WARN")));
}

// Text seen in a photo can be private, so each line that carries it must be at DEBUG. `found`
// keeps the test from passing when no line carries it at all.
TEST_F(OCRIndexerTest, RecognisedTextAppearsInDebugLinesOnly) {
  thumbs_.have = {"/1/1920le"};
  ocr_.Answer("/1/1920le", "Private Street 12");
  ASSERT_TRUE(Sentences(kLocalPhoto));
  bool found = false;
  for (const std::string& line : log_.Lines()) {
    if (line.find("Private Street") == std::string::npos) continue;
    found = true;
    EXPECT_THAT(line, HasSubstr("level=DEBUG"));
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace brendolax::search
