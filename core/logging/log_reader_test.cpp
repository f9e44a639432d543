/*
 * Checks which lines ReadLogPage and ReadLogFile return, in what order, and when a bad line fails
 * them, using files written to a temporary folder. Texts turns a result into plain strings, a
 * failed read becoming a single "error: " entry, so that pages compare as lists.
 */
#include "core/logging/log_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/testing/temp_folder.h"

namespace brendolax::logging {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> Texts(const base::Result<std::vector<Message>>& messages) {
  std::vector<std::string> out;
  if (!messages) return {"error: " + messages.error().Message()};
  for (const Message& m : *messages) out.push_back(m.Msg);
  return out;
}

class LogPageTest : public ::testing::Test {
 protected:
  base::testing::TempFolder folder_;
  // At INFO four lines count: the last has no "level=" and reads as 0, which is INFO, and only the
  // DEBUG line drops out. The carriage return after "three" must not reach its text.
  const std::string path_ = folder_.Write("log.txt",
                                          "time=2026-01-02T14:05:09.042+01:00 level=INFO msg=one\n"
                                          "level=DEBUG msg=two\n"
                                          "level=WARN msg=three\r\n"
                                          "level=ERROR+8 msg=\"four quoted\" n=4\n"
                                          "no level at all\n");
};

TEST_F(LogPageTest, PagesTakeTheLinesAtTheLevelNewestFirst) {
  struct Case {
    size_t skip, limit;
    std::vector<std::string> texts;
  };
  // `skip` counts only lines at the level: skipping 3 lands on "one", the fifth line from the end,
  // because "two" is not counted.
  for (const Case& c : std::vector<Case>{
           {0, 2, {"no level at all", "four quoted n=4"}},
           {1, 2, {"four quoted n=4", "three"}},
           {3, 10, {"one"}},
           {4, 10, {}},
           {0, 0, {}},
       }) {
    EXPECT_EQ(Texts(ReadLogPage(path_, base::kLevelInfo, c.skip, c.limit)), c.texts)
        << c.skip << "+" << c.limit;
  }
  // At DEBUG all five lines count, so skipping 4 reaches the oldest.
  const auto oldest = ReadLogPage(path_, base::kLevelDebug, 4, 1);
  ASSERT_TRUE(oldest);
  ASSERT_EQ(oldest->size(), 1u);
  EXPECT_EQ(oldest->front().Time, "14:05:09.042");
  EXPECT_EQ(oldest->front().Level, base::kLevelInfo);
  EXPECT_EQ(Texts(ReadLogFile(path_, base::kLevelWarn)),
            (std::vector<std::string>{"four quoted n=4", "three"}));
}

TEST_F(LogPageTest, OnlyWhatThePageReachesCanFailIt) {
  const std::string path =
      folder_.Write("long.txt", std::string(kMaxLogLineBytes + 1, 'x') + "\nlevel=WARN msg=last\n");
  // The overlong line is the older one: a page of one is full before it is reached, while a page
  // of two has to read it and fails.
  EXPECT_THAT(Texts(ReadLogPage(path, base::kLevelInfo, 0, 1)), ElementsAre("last"));
  EXPECT_FALSE(ReadLogPage(path, base::kLevelInfo, 0, 2));
  EXPECT_FALSE(ReadLogFile(path, base::kLevelInfo));
  EXPECT_THAT(Texts(ReadLogPage(folder_.Join("missing.txt"), 0, 0, 10)), ::testing::IsEmpty());
}

}  // namespace
}  // namespace brendolax::logging
