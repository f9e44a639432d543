/*
 * Checks the cutting of blocks and the word rule with tables of cases, each run through the one
 * function under test.
 */
#include "core/search/text_sentences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brendolax::search {
namespace {

using Sentences = std::vector<std::string>;

TEST(TextSentencesTest, BlocksAreCutIntoSentencesWithAWord) {
  const struct {
    const char* name;
    std::vector<std::string_view> blocks;
    Sentences want;
  } cases[] = {
      {"short words only", {"Opening hours today. It is ok."}, {"Opening hours today"}},
      {"a decimal number", {"3.14"}, {}},
      {"white space", {" \t\n "}, {}},
      {"an ellipsis splits once", {"Wait... what now"}, {"Wait", "what now"}},
      {"mixed marks", {"Stop!? Now go!!"}, {"Stop", "Now go"}},
      {"blocks keep their order",
       {"  First block ", "", "second one!"},
       {"First block", "second one"}},
      {"letters of other scripts",
       {"Grüße aus Wien. 東京都. Ωμέγα"},
       {"Grüße aus Wien", "東京都", "Ωμέγα"}},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterAndSplitTextBlocks(c.blocks), c.want) << c.name;
}

TEST(TextSentencesTest, AWordIsThreeLettersInARow) {
  const struct {
    std::string_view text;
    bool want;
  } cases[] = {
      {"abc", true},   {"ab cd", false}, {"a1b2c", false}, {"äöü", true},
      {"x-ray", true}, {"12:30", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ContainsWord(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace brendolax::search
