/*
 * Holds LogView to the result of ReadLogFile on the same file, comparing lines rendered as
 * "time|level|message". One test walks and jumps through a file large enough to make the view thin
 * out its stored places; the other changes the file after the opening to show what the view fixed
 * then and what it reports as an error.
 */
#include "core/logging/log_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/base/testing/temp_folder.h"

namespace brendolax::logging {
namespace {

class LogViewTest : public ::testing::Test {
 protected:
  // Every line of the view, newest first, as "time|level|message".
  std::vector<std::string> Walk(LogView &view) {
    // A pointer from At lasts only until the next call, so each line is turned into a string at
    // once. The first failure replaces everything gathered so far.
    std::vector<std::string> out;
    for (size_t i = 0; i < view.size(); ++i) {
      auto line = view.At(i);
      if (!line) return {"error: " + line.error().Message()};
      out.push_back((*line)->Time + "|" + std::to_string((*line)->Level) + "|" + (*line)->Msg);
    }
    return out;
  }
  std::vector<std::string> Expected(base::Level min_level) {
    std::vector<std::string> out;
    const std::vector<Message> whole = ReadLogFile(path_, min_level).value();
    for (const Message &m : whole) {
      out.push_back(m.Time + "|" + std::to_string(m.Level) + "|" + m.Msg);
    }
    return out;
  }

  base::testing::TempFolder folder_;
  const std::string path_ = folder_.Join("log.txt");
};

// More lines at the level than the view keeps places for, so that its stride
// doubles: walked newest first, then from the oldest, then at random, it gives
// what the whole read gives, line for line.
TEST_F(LogViewTest, GivesWhatTheWholeReadGivesInEveryOrder) {
  {
    std::ofstream out(path_, std::ios::binary);
    // This makes 196625 lines, plus the last one below. At DEBUG all count, and at INFO 131084 do;
    // both pass 2 * 65536, so the stride doubles twice, to 4. At WARN only 18727 count and the
    // stride stays 1.
    for (size_t i = 0; i < kMaxLogViewPlaces * 3 + 17; ++i) {
      out << "time=2026-01-02T14:05:09." << (i % 1000) / 100 << (i % 100) / 10 << i % 10
          << "+01:00 level="
          << (i % 3 == 0   ? "DEBUG"
              : i % 7 == 0 ? "WARN"
                           : "INFO")
          << " msg=\"line " << i << "\"" << (i % 5 == 0 ? "\r\n" : "\n");
    }
    out << "level=ERROR msg=\"last, without its line feed\"";
  }
  for (const base::Level level : {base::kLevelDebug, base::kLevelInfo, base::kLevelWarn}) {
    auto view = LogView::Open(path_, level);
    ASSERT_TRUE(view) << view.error().Message();
    const std::vector<std::string> expected = Expected(level);
    ASSERT_EQ(view->size(), expected.size());
    EXPECT_EQ(Walk(*view), expected) << level;
    for (const size_t i : {expected.size() - 1, size_t{0}, expected.size() / 2, size_t{1},
                           expected.size() - 2, size_t{kLogViewWindow + 3}}) {
      auto line = view->At(i);
      ASSERT_TRUE(line) << i;
      EXPECT_EQ((*line)->Time + "|" + std::to_string((*line)->Level) + "|" + (*line)->Msg,
                expected[i])
          << i;
    }
  }
}

TEST_F(LogViewTest, SeesTheFileAsItWasOpenedAndRefusesWhatTheWholeReadRefuses) {
  auto missing = LogView::Open(path_, base::kLevelInfo);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->size(), 0u);
  // The index check comes before any read, so an empty view never uses its descriptor, which is
  // unset here.
  EXPECT_FALSE(missing->At(0));

  folder_.Write("log.txt", "level=INFO msg=one\nlevel=INFO msg=two\n");
  auto view = LogView::Open(path_, base::kLevelInfo);
  ASSERT_TRUE(view);
  // These bytes lie past the size taken at the opening, where the view's reads stop, so index 2
  // below stays out of range.
  std::ofstream(path_, std::ios::app) << "level=INFO msg=later\n";
  EXPECT_EQ(Walk(*view), (std::vector<std::string>{"|0|two", "|0|one"}));
  EXPECT_FALSE(view->At(2));

  // Cut shorter than when it was opened: the lines it no longer holds are
  // errors.
  auto before_cut = LogView::Open(path_, base::kLevelInfo);
  ASSERT_TRUE(before_cut);
  folder_.Write("log.txt", "level=INFO msg=one\n");
  // The view expects 59 bytes and the file now has 19: the read at offset 19 returns nothing
  // before the end is reached, which is the error below.
  auto cut = before_cut->At(0);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().Message(), "failed to read log file " + path_ + ": it shrank while read");

  // The 15 bytes before the text push the line over the limit.
  folder_.Write("log.txt", "level=INFO msg=" + std::string(kMaxLogLineBytes, 'x') + "\n");
  auto long_line = LogView::Open(path_, base::kLevelInfo);
  ASSERT_FALSE(long_line);
  EXPECT_EQ(long_line.error().Message(), "failed to read log file " + path_ + ": line too long");
}

}  // namespace
}  // namespace brendolax::logging
