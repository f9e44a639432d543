/*
 * Takes temporary files through their life in a real folder: created, written, then committed or
 * dropped. The parameterized cases run once for each way of creating the file, and judge by the
 * target's content and the names left in the folder. The last case looks at a file that is still
 * being written.
 */
#include "core/cache/cache_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/testing/temp_folder.h"

namespace brendolax::cache::files {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::span<const uint8_t> BytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Sorted because a directory listing comes in no fixed order.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct Making {
  const char* name;
  base::Result<TempFile> (*create)(const std::string& target);
};

class TempFileTest : public ::testing::TestWithParam<Making> {
 protected:
  // A temporary for `target` holding `content`.
  TempFile Written(const std::string& target, std::string_view content) {
    auto temp = GetParam().create(target);
    EXPECT_TRUE(temp) << temp.error().Message();
    EXPECT_TRUE(temp->Write(BytesOf(content)));
    // The move takes the descriptor and the named flag along, so destroying `temp` neither closes
    // nor unlinks the returned file.
    return std::move(*temp);
  }

  base::testing::TempFolder folder_;
  const std::string target_ = folder_.Join("000042.webp");
};

TEST_P(TempFileTest, CommitsOntoANewOrAnOldTargetAndTellsTheSizeItReplaced) {
  auto first = Written(target_, "first").CommitAs(target_);
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_EQ(*first, 0);
  auto second = Written(target_, "second").CommitAs(target_);
  ASSERT_TRUE(second) << second.error().Message();
  // The length of "first", not of "second".
  EXPECT_EQ(*second, 5);
  EXPECT_EQ(base::testing::ReadFile(target_), "second");
  EXPECT_THAT(NamesIn(folder_.path()), ElementsAre("000042.webp"));
}

TEST_P(TempFileTest, ADroppedTemporaryLeavesTheFolderAsItWas) {
  folder_.Write("000042.webp", "kept");
  { TempFile dropped = Written(target_, "half"); }
  EXPECT_EQ(base::testing::ReadFile(target_), "kept");
  EXPECT_THAT(NamesIn(folder_.path()), ElementsAre("000042.webp"));
}

TEST_P(TempFileTest, FailsForAMissingFolder) {
  // CreateFor makes no folders; the failed open is returned as it is.
  EXPECT_FALSE(GetParam().create(folder_.Join("gone/000042.webp")));
}

INSTANTIATE_TEST_SUITE_P(Both, TempFileTest,
                         ::testing::Values(Making{"Unnamed", &TempFile::CreateFor},
                                           Making{"Named", &TempFile::CreateNamedFor}),
                         [](const auto& info) { return std::string(info.param.name); });

// Holds only where the file system allows unnamed files and /proc/self/fd is reachable; elsewhere
// CreateFor falls back to a named file, and the listing would show it.
TEST(TempFile, AStoreUnderWayHasNoNameInItsFolder) {
  const base::testing::TempFolder folder;
  auto temp = TempFile::CreateFor(folder.Join("000042.webp"));
  ASSERT_TRUE(temp) << temp.error().Message();
  ASSERT_TRUE(temp->Write(BytesOf("half")));
  // What a crash here would leave behind.
  EXPECT_THAT(NamesIn(folder.path()), IsEmpty());
}

}  // namespace
}  // namespace brendolax::cache::files
