/*
 * Checks how the text handler quotes single values and lays out a whole record. The second test
 * sends records through a Logger whose handler writes into a vector, so that each finished line
 * can be inspected on its own.
 */
#include "core/base/text_handler.h"

#include <gtest/gtest.h>

namespace brendolax::base {
namespace {

TEST(TextHandlerTest, QuotesOnlyWhatCannotStandBare) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain", "plain"},       {"", "\"\""},
      {"a b", "\"a b\""},       {"k=v", "\"k=v\""},
      {"say\"", "\"say\\\"\""}, {"tab\t", "\"tab\\t\""},
      {"\x01", "\"\\x01\""},    {"äöü", "äöü"},
      {"\xff", "\"\\xff\""},    {"nbsp\u00a0", "\"nbsp\\u00a0\""},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendTextValue(out, c.in);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

TEST(TextHandlerTest, WritesOneLinePerRecordWithQualifiedGroups) {
  std::vector<std::string> lines;
  auto level = std::make_shared<LevelVar>(kLevelInfo);
  Logger logger(
      std::make_shared<TextHandler>([&](std::string_view l) { lines.emplace_back(l); }, level));
  logger.Debug("hidden");
  logger.With("app", "cli")
      .WithGroup("req")
      .Warn("slow call", "ms", 250, Group("q", "id", 3), Group("none"));
  // A level between or above the named ones is written as a name and a distance: 16 becomes
  // ERROR+8.
  logger.Log(16, "crash");
  // Only two of the three calls leave a line, since Debug lies below the handler's Info level.
  ASSERT_EQ(lines.size(), 2u);
  const std::string& l = lines[0];
  EXPECT_TRUE(l.starts_with("time=")) << l;
  // "app" was added before WithGroup and stays unqualified, while the later keys gain "req."; the
  // empty group leaves nothing.
  EXPECT_NE(l.find(" level=WARN msg=\"slow call\" app=cli req.ms=250 req.q.id=3\n"),
            std::string::npos)
      << l;
  EXPECT_NE(lines[1].find(" level=ERROR+8 msg=crash\n"), std::string::npos);
}

}  // namespace
}  // namespace brendolax::base
