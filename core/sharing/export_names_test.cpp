/*
 * Checks the naming rules as pure functions, with no file system or service behind them. Tables
 * pair hostile and ordinary names with the exact text expected, covering the cleaning of folder
 * names, the splitting of collection names, the paths built on a service id and the refusal of ids
 * that are not decimal.
 */
#include "core/sharing/export_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace std::string_literals;

namespace brendolax::sharing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ExportNamesTest, CleaningReplacesRefusedAndControlCharactersBeforeTheDotTest) {
  // The s suffix keeps a NUL and what follows it in the string; a plain literal would end there
  // when converted.
  const std::pair<std::string, std::string> cases[] = {
      {"Rome", "Rome"},
      {"a/b:c", "a_b_c"},
      {R"(/\?%*:|"<>,;=)", "_____________"},
      {".", "_"},
      {"..", "_"},
      {"...", "..."},
      // Cut at the NUL, or read by a terminal, these would be "." and "..".
      {".\0"s, "._"},
      {"..\0/../etc"s, "..__.._etc"},
      {"..\n", ".._"},
      {"a\x7f\x1b[2J", "a__[2J"},
      {"Ürlaub 😀", "Ürlaub 😀"},
  };
  for (const auto &[name, clean] : cases) EXPECT_EQ(SanitizeDirName(name), clean) << name;
}

TEST(ExportNamesTest, AFolderPathGivesOneCleanedFolderPerNonEmptySegment) {
  EXPECT_THAT(CollectionSegments("Trips|||2019|||Rome"), ElementsAre("Trips", "2019", "Rome"));
  EXPECT_THAT(CollectionSegments("|||Trips|||Rome"), ElementsAre("Trips", "Rome"));
  EXPECT_THAT(CollectionSegments("Trips||||||Rome|||"), ElementsAre("Trips", "Rome"));
  EXPECT_THAT(CollectionSegments("..|||.|||x/../y"), ElementsAre("_", "_", "x_.._y"));
  // The piece is three bytes long, two dots and a NUL, so it becomes ".._" and not the "_" of a
  // bare "..".
  EXPECT_THAT(CollectionSegments("|||..\0|||"s), ElementsAre(".._"));
  EXPECT_THAT(CollectionSegments(""), IsEmpty());
}

TEST(ExportNamesTest, MediaPathsAreTheDecimalServiceIdWithTheStoredExtension) {
  // Each row holds the stored name, the media path and the video name. In "x.\0/" the slash comes
  // after the last dot, so there is no extension to keep or replace.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"IMG_0001.HEIC", "/t/media/4711.HEIC", "IMG_0001.MOV"},
      {"scan", "/t/media/4711", "scan.MOV"},
      {"archive.tar.gz", "/t/media/4711.gz", "archive.tar.MOV"},
      {"dir.d/photo", "/t/media/4711", "dir.d/photo.MOV"},
      {"x.\0/"s, "/t/media/4711", "x.\0/.MOV"s},
      {"x.j\0g"s, "/t/media/4711.j_g", "x.MOV"},
  };
  for (const auto &[name, path, sidecar] : cases) {
    EXPECT_EQ(ExportMediaPath("/t", "4711", name).value(), path) << name;
    EXPECT_EQ(SidecarFileName(name), sidecar) << name;
  }
  EXPECT_EQ(ExportSidecarPath("/t", "4711").value(), "/t/media/4711.MOV");
}

TEST(ExportNamesTest, AServiceIdThatIsNotDecimalIsRefused) {
  EXPECT_TRUE(CheckDecimalId("4711"));
  // The largest unsigned 64-bit value has 20 digits, the longest id accepted; the last id refused
  // below has 21.
  EXPECT_TRUE(CheckDecimalId("18446744073709551615"));
  for (const std::string &id :
       {""s, "../../etc/x"s, "-1"s, "1a"s, " 1"s, "1\0"s, "123456789012345678901"s}) {
    EXPECT_FALSE(CheckDecimalId(id)) << id;
    EXPECT_FALSE(ExportMediaPath("/t", id, "a.jpg")) << id;
    EXPECT_FALSE(ExportSidecarPath("/t", id)) << id;
  }
}

}  // namespace
}  // namespace brendolax::sharing
