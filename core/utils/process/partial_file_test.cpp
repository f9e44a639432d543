/*
 * Checks the naming of temporaries and the two removers that go by age. The tests write small
 * files under names from PartialPathFor, push the modification time of some two hours back, past
 * the default limit of one hour, and compare the names that remain in a temporary folder.
 */
#include "core/utils/process/partial_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/base/testing/temp_folder.h"

namespace brendolax::utils {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

// Sets the file's modification time `age` into the past.
void Age(const std::string& path, std::chrono::seconds age) {
  const auto when = std::chrono::system_clock::now() - age;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
  // timespec wants whole seconds and the remainder apart: 1,500,000,000 ns becomes 1 s and
  // 500,000,000 ns.
  const timespec t{static_cast<time_t>(ns.count() / 1'000'000'000), ns.count() % 1'000'000'000};
  // The first entry is the access time, the second the modification time; the removers look at the
  // latter.
  const timespec times[2] = {t, t};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Directory order is unspecified, so callers compare the result without regard to order.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  return names;
}

TEST(PartialPathFor, LiesBesideItsTargetAndKeepsItsExtension) {
  const std::string a = PartialPathFor("/cache/250h/000042.webp");
  const std::string b = PartialPathFor("/cache/250h/000042.webp");
  // Two calls for one target must differ, or two writers at the same time would share a temporary.
  EXPECT_NE(a, b);
  EXPECT_EQ(fs::path(a).parent_path(), "/cache/250h");
  EXPECT_THAT(a, ::testing::StartsWith("/cache/250h/.partial-000042.webp."));
  EXPECT_THAT(a, ::testing::EndsWith(".webp"));
  EXPECT_TRUE(IsPartialName(fs::path(a).filename().string()));
  EXPECT_FALSE(IsPartialName("000042.webp"));
  // Without an extension of its own the name ends in the random digits.
  EXPECT_EQ(PartialPathFor("preview").size(), std::string(".partial-preview.").size() + 16);
}

TEST(RemoveStalePartials, RemovesOnlyOldLeftoversOfThatTarget) {
  const base::testing::TempFolder folder;
  const std::string target = folder.Write("000042.webp", "entry");
  const std::string old_one = PartialPathFor(target);
  const std::string young = PartialPathFor(target);
  const std::string other = PartialPathFor(folder.Join("000043.webp"));
  // This target's name begins with the whole of the tested one, so a plain prefix comparison would
  // wrongly remove its temporary.
  const std::string longer = PartialPathFor(folder.Join("000042.webp2"));
  for (const std::string& p : {old_one, young, other, longer}) {
    folder.Write(fs::path(p).filename().string(), "half");
  }
  // The young one is left out and keeps the time of its writing, so only its age protects it; the
  // other two are old and survive by their names.
  for (const std::string& p : {old_one, other, longer}) Age(p, std::chrono::hours(2));
  RemoveStalePartials(target);
  EXPECT_THAT(Names(folder.path()),
              UnorderedElementsAre("000042.webp", fs::path(young).filename().string(),
                                   fs::path(other).filename().string(),
                                   fs::path(longer).filename().string()));
}

// Unlike the test above, the old temporary of 000043.webp must go too, since the folder-wide
// remover does not look at the target.
TEST(RemoveStalePartialsIn, RemovesOldLeftoversOfEveryTargetAndOnlyThem) {
  const base::testing::TempFolder folder;
  const std::string entry = folder.Write("000042.webp", "entry");
  const std::string old_one = PartialPathFor(entry);
  const std::string other_old = PartialPathFor(folder.Join("000043.webp"));
  const std::string young = PartialPathFor(folder.Join("000044.webp"));
  for (const std::string& p : {old_one, other_old, young}) {
    folder.Write(fs::path(p).filename().string(), "half");
  }
  // A folder that merely looks like a temporary is not one.
  const std::string look_alike = PartialPathFor(folder.Join("sub"));
  fs::create_directory(look_alike);
  // The finished entry and the folder are aged as well, so that they survive for what they are and
  // not for being young.
  for (const std::string& p : {entry, old_one, other_old, look_alike}) {
    Age(p, std::chrono::hours(2));
  }
  RemoveStalePartialsIn(folder.path());
  EXPECT_THAT(Names(folder.path()),
              UnorderedElementsAre("000042.webp", fs::path(young).filename().string(),
                                   fs::path(look_alike).filename().string()));
}

}  // namespace
}  // namespace brendolax::utils
