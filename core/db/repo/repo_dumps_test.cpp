/*
 * Checks the dumps by capturing standard output and comparing lines or fragments of the printed
 * tables. RepoDumpsTest supplies a repository from RepoFixture; the tests put in rows, run a dump
 * through Captured and pick out rows with LinesWith. TableTest checks RenderTable by itself, whose
 * exact borders and padding the other expectations build on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db/repo/repo.h"
#include "core/db/repo/table_printer.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The lines of `text` that hold `needle`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& needle) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts. After a final newline, start equals the size and
    // the loop ends without adding an empty line.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.find(needle) != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

class RepoDumpsTest : public ::testing::Test {
 protected:
  // GoogleTest allows one capture of stdout at a time, so calls to Captured must not be nested.
  template <class F>
  std::string Captured(F&& dump) {
    ::testing::internal::CaptureStdout();
    dump();
    return ::testing::internal::GetCapturedStdout();
  }

  const base::Context ctx_;
  testing::RepoFixture f_;
  // Bound to an object inside f_, so it has to be declared after it.
  Repo& repo_ = f_.repo();
};

// The second line of a cell leaves the other columns blank, and a column is as wide as its longest
// line: "Bee" sets 3, so "x" and "yz" are padded.
TEST(TableTest, RendersTitleHeaderAndMultiLineCells) {
  EXPECT_EQ(RenderTable({"T", {"A", "Bee"}, {{"1", "x\nyz"}}}),
            "T\n"
            "+---+-----+\n"
            "| A | Bee |\n"
            "+---+-----+\n"
            "| 1 | x   |\n"
            "|   | yz  |\n"
            "+---+-----+\n");
  EXPECT_EQ(RenderTable({"Empty", {"A"}, {}}), "Empty\n+---+\n| A |\n+---+\n");
}

TEST_F(RepoDumpsTest, DumpAllPrintsTenTablesInOrderWithTheTitleTakenLiterally) {
  const std::string out = Captured([&] { repo_.DumpAll("100% T", ctx_); });
  // Only title lines hold this text, so the match fixes the number of tables and their order. The
  // '%' would be mangled if the title were used as a format.
  EXPECT_THAT(LinesWith(out, "100% T"),
              ElementsAre("Settings 100% T", "Media 100% T", "Cache access stat 100% T",
                          "Search Labels 100% T", "Media Search Labels 100% T", "Collection 100% T",
                          "Collection Media 100% T", "Faces 100% T", "Face Clusters 100% T",
                          "Face Cluster Exclusions 100% T"));
  EXPECT_THAT(out, Not(HasSubstr("Search Label Media ")));
  EXPECT_THAT(out, HasSubstr("Settings\nSettings 100% T\n"));
}

TEST_F(RepoDumpsTest, SecretSettingsAndCollectionKeysAreRedacted) {
  f_.PutSettingRow("apiKey", "plain-secret");
  f_.PutSettingRow("email", "a@example.com");
  f_.Exec(
      "INSERT INTO collection(name, updated_at, key) VALUES ('keyed', '2024-01-02 03:04:05', "
      "x'0102')");
  f_.Exec(
      "INSERT INTO collection(name, updated_at, key) VALUES ('keyless', '2024-01-02 03:04:05', "
      "x'')");
  const std::string settings = Captured([&] { repo_.DumpSettings("", ctx_); });
  EXPECT_THAT(LinesWith(settings, "apiKey"), ElementsAre(HasSubstr("redacted")));
  EXPECT_THAT(settings, Not(HasSubstr("plain-secret")));
  EXPECT_THAT(settings, HasSubstr("a@example.com"));
  const std::string collections = Captured([&] { repo_.DumpCollection("", ctx_); });
  // "keyless" does not contain "keyed", so each search finds a single row. The second row's key is
  // an empty blob, not a null, and still prints NULL.
  EXPECT_THAT(LinesWith(collections, "keyed"), ElementsAre(HasSubstr("| redacted |")));
  EXPECT_THAT(LinesWith(collections, "keyless"), ElementsAre(HasSubstr("| NULL ")));
  EXPECT_THAT(collections, HasSubstr("2024-01-02 03:04:05 +0000 UTC"));
}

TEST_F(RepoDumpsTest, MediaShowTheirHashesKeysAndMissingMetadata) {
  f_.library().Insert({
      Medium{.sha1 = Bytes{0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45},
             .local_reference = "/both",
             .xxh3 = -1},
      Medium{.local_reference = "/xxh3only", .xxh3 = 42},
      Medium{.local_reference = "/none"},
  });
  const std::string out = Captured([&] { repo_.DumpMedia("", ctx_); });
  EXPECT_THAT(LinesWith(out, "/both"), ElementsAre(HasSubstr("| SHA1:abcdef0123... ")));
  // Searched in the whole output because the XXH3 part is on the cell's second line, which does
  // not hold "/both".
  EXPECT_THAT(out, HasSubstr("XXH3:18446744073709551615"));
  EXPECT_THAT(LinesWith(out, "/xxh3only"), ElementsAre(HasSubstr("| XXH3:42 ")));
  EXPECT_THAT(LinesWith(out, "/none"),
              ElementsAre(HasSubstr(
                  "| N   | /none           | NULL      | NULL       | 0       | 0      | NULL  ")));
}

// Only the medium given an error count of 2 may appear.
TEST_F(RepoDumpsTest, FailedUploadsLeaveOutMediaWithoutErrors) {
  f_.library().Insert(
      {Medium{.local_reference = "/failed", .error_count = 2}, Medium{.local_reference = "/fine"}});
  const std::string out = Captured([&] { repo_.DumpFailedUploads("", ctx_); });
  EXPECT_THAT(out, HasSubstr("/failed"));
  EXPECT_THAT(out, Not(HasSubstr("/fine")));
}

}  // namespace
}  // namespace brendolax::db
