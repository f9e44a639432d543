/*
 * Compares BackwardLines with a plain forward split of the same text, reversed, over several block
 * sizes, so that the result cannot depend on where a block edge falls. Read writes the text to a
 * temporary file, drains the reader and gives back either all lines or the first error.
 */
#include "core/logging/backward_lines.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/base/testing/temp_folder.h"

namespace brendolax::logging {
namespace {

// What a forward reading finds, last line first.
std::vector<std::string> ForwardLinesReversed(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
    lines.push_back(text.substr(from, nl - from));
  }
  // Text after the last line feed counts only if there is some: "one\n" gives one line, and "\n\n"
  // gives two empty ones.
  if (from < text.size()) lines.push_back(text.substr(from));
  return {lines.rbegin(), lines.rend()};
}

class BackwardLinesTest : public ::testing::Test {
 protected:
  // Every line of a file holding `text`, read in blocks of `block` bytes.
  base::Result<std::vector<std::string>> Read(const std::string& text, size_t block,
                                              size_t max_line = 64) {
    const std::string path = folder_.Write("log.txt", text);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    BackwardLines lines(fd, static_cast<off_t>(text.size()), path, max_line, block);
    std::vector<std::string> out;
    base::Result<std::vector<std::string>> result = out;
    for (;;) {
      auto line = lines.Next();
      if (!line) {
        result = line.error();
        break;
      }
      // An empty optional is the regular end of the file, unlike the error above.
      if (!*line) {
        result = out;
        break;
      }
      // The view is valid only until the next call of Next, so the line is copied.
      out.emplace_back(**line);
    }
    ::close(fd);
    return result;
  }

  base::testing::TempFolder folder_;
};

TEST_F(BackwardLinesTest, GivesTheLinesOfAForwardReadingLastFirstWhateverTheBlocks) {
  for (const std::string text :
       {"", "\n", "\n\n", "one", "one\n", "one\ntwo", "one\ntwo\n", "\none\n\ntwo\n\n",
        "a\r\nbb\r\nccc\r\n",
        "level=INFO msg=first\nlevel=WARN msg=second\nlevel=ERROR msg=third"}) {
    // The small blocks cut lines, and pairs of "\r\n", at many places; 1024 loads each of these
    // texts in one go.
    for (size_t block : {1, 2, 3, 5, 8, 1024}) {
      auto lines = Read(text, block);
      ASSERT_TRUE(lines) << lines.error().Message();
      EXPECT_EQ(*lines, ForwardLinesReversed(text)) << "blocks of " << block << ": " << text;
    }
  }
}

TEST_F(BackwardLinesTest, ALineLongerThanTheLimitFailsWhereverItLies) {
  // With a limit of 8, the line of 9 bytes stands last without a line feed, in the middle, and
  // first.
  for (const std::string& text :
       {std::string(9, 'x'), "a\n" + std::string(9, 'x') + "\nb", std::string(9, 'x') + "\n"}) {
    // In blocks of 1 the middle line fails once 9 bytes are loaded with no line feed found; in a
    // block of 1024 its start is found first and its length is measured then.
    for (size_t block : {1, 4, 1024}) {
      EXPECT_FALSE(Read(text, block, 8)) << "blocks of " << block << ": " << text;
    }
  }
  // A line of exactly 8 bytes is still within the limit.
  auto longest = Read("a\n" + std::string(8, 'x') + "\nb", 3, 8);
  ASSERT_TRUE(longest) << longest.error().Message();
  EXPECT_EQ(longest->size(), 3u);
}

}  // namespace
}  // namespace brendolax::logging
