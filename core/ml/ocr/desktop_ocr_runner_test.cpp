/*
 * Runs the recognition end to end: a test writes an image file, starts a task on it and looks at
 * the outcome and the text. One runner serves the whole suite, so engines that finished a task are
 * reused by later tests, and no result may depend on what an engine read before. Most text checks
 * look for part of a line, which leaves room for a misread character elsewhere. The suite needs
 * both languages installed, as its set-up takes the runner without checking for an error.
 */
#include "core/ml/ocr/desktop_ocr_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "core/base/testing/temp_folder.h"
#include "core/ml/testing/text_page.h"

namespace brendolax::ml {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::TextPage;
using testing::WriteTextPage;

// Undoes the joining of lines: "a|||b" gives "a" and "b". Empty text gives one empty line, not an
// empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0;;) {
    const size_t end = text.find("|||", at);
    // For the last line end is npos, and npos - at is at least as long as the rest of the text, so
    // substr takes all of it.
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) return lines;
    at = end + 3;
  }
}

class DesktopOcrRunnerTest : public ::testing::Test {
 protected:
  // Held by a plain pointer so that the runner is destroyed when the suite ends, not among the
  // static objects after main.
  static void SetUpTestSuite() { runner_ = NewDesktopOcrRunner().value().release(); }
  static void TearDownTestSuite() { delete runner_; }

  std::string Page(const std::string& name, TextPage page) {
    const std::string path = temp_.Join(name);
    // EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(WriteTextPage(path, page));
    return path;
  }
  // The task's outcome and result text.
  static std::pair<base::Result<>, std::string> Recognise(const std::string& path) {
    auto task = runner_->RunOcr(path).value();
    // The result is read as soon as this returns, so the tests rely on StartTask coming back only
    // when the work has ended.
    base::Result<> started = task->StartTask();
    return {started, task->Result()};
  }

  static platform::OcrRunner* runner_;
  base::testing::TempFolder temp_;
};

platform::OcrRunner* DesktopOcrRunnerTest::runner_ = nullptr;

TEST_F(DesktopOcrRunnerTest, EachLineOfTheImageComesInReadingOrder) {
  const auto [started, text] =
      Recognise(Page("two.png", {.text = "Hello there\nSchöne Grüße aus Wien"}));
  ASSERT_TRUE(started) << started.error().Message();
  EXPECT_THAT(Lines(text), ElementsAre(HasSubstr("Hello"), HasSubstr("Grüße aus Wien")));

  // Other formats go through the same decoders as the rest of the platform.
  const auto [jpeg_started, jpeg] = Recognise(Page("one.jpg", {.text = "Bakery open daily"}));
  ASSERT_TRUE(jpeg_started);
  EXPECT_THAT(jpeg, HasSubstr("open daily"));
}

// A photo is mostly not text: its grain and shapes must not come back as lines of
// letters, which would become labels that match nothing the photo shows.
TEST_F(DesktopOcrRunnerTest, AGrainyPhotoGivesOnlyTheLineOfItsSign) {
  const std::string photo = temp_.Join("harbour.jpg");
  ASSERT_TRUE(testing::WritePhotoWithSign(photo, "Harbour walk, photo number 7", 1600, 1200));
  const auto [started, text] = Recognise(photo);
  ASSERT_TRUE(started) << started.error().Message();
  // The list must have exactly one element, so a line read from the grain fails this as surely as
  // a misread sign.
  EXPECT_THAT(Lines(text), ElementsAre("Harbour walk, photo number 7"));
}

TEST_F(DesktopOcrRunnerTest, AnImageWithoutTextGivesNothingAndUnreadableFilesFail) {
  const auto [blank_started, blank] = Recognise(Page("blank.png", {.height = 300}));
  ASSERT_TRUE(blank_started);
  // Compares the raw text, since Lines would turn empty text into one empty line.
  EXPECT_THAT(blank, IsEmpty());

  const auto [missing, none] = Recognise(temp_.Join("gone.png"));
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().Message(), HasSubstr("gone.png"));
  EXPECT_THAT(none, IsEmpty());

  const auto [garbage, nothing] = Recognise(temp_.Write("notes.png", "not an image at all"));
  EXPECT_FALSE(garbage);
}

TEST_F(DesktopOcrRunnerTest, ACancelledTaskStopsItsRecognition) {
  // Long enough that a recognition that ignored the cancellation would find text.
  auto task =
      runner_->RunOcr(Page("long.png", {.text = testing::PageText(40), .width = 1800})).value();
  // Cancelled before the start, so the outcome does not depend on how fast the recognition runs.
  task->CancelTask();
  const base::Result<> started = task->StartTask();
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().Is(base::ErrCanceled()));
  EXPECT_THAT(task->Result(), IsEmpty());

  // The engine it used serves the next task as a fresh one would.
  const auto [again, text] = Recognise(Page("after.png", {.text = "Fresh start"}));
  ASSERT_TRUE(again);
  EXPECT_THAT(text, HasSubstr("Fresh start"));
}

TEST_F(DesktopOcrRunnerTest, WithoutItsLanguagesTheRunnerIsNotAvailable) {
  // The temporary folder holds no language files, and the variable is read each time a runner is
  // made.
  ASSERT_EQ(setenv("TESSDATA_PREFIX", temp_.path().c_str(), 1), 0);
  auto runner = NewDesktopOcrRunner();
  // Cleared before the assertions, so that a failed one cannot leave later tests looking for
  // languages in this folder.
  unsetenv("TESSDATA_PREFIX");
  ASSERT_FALSE(runner);
  EXPECT_EQ(runner.error().Message(), "not available");
}

TEST_F(DesktopOcrRunnerTest, TasksRunAtOnceEachWithItsOwnEngine) {
  const std::string path = Page("shared.png", {.text = "Platform nine"});
  // Sized before the threads start and not resized after, so each thread can write to its own
  // element without a lock.
  std::vector<std::string> texts(4);
  std::vector<std::thread> threads;
  for (std::string& text : texts) {
    threads.emplace_back([&] { text = Recognise(path).second; });
  }
  // The texts may be read only after the join, when no thread writes to them any more.
  for (std::thread& t : threads) t.join();
  for (const std::string& text : texts) EXPECT_THAT(text, HasSubstr("Platform nine"));
}

}  // namespace
}  // namespace brendolax::ml
