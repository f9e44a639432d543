#include "core/photo/extract_tags.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "core/photo/testing/photo_files.h"

namespace brendolax::photo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

base::Result<std::vector<std::string>> Tags(const std::string& bytes, std::string_view hint) {
  std::istringstream in(bytes);
  return ExtractPhotoTags(in, hint);
}

TEST(ExtractPhotoTagsTest, KeywordsOfEverySourceInTheReadersOrder) {
  const std::string jpeg =
      testing::MakeJpeg(8, 8,
                        {.iptc = {{"Iptc.Application2.Keywords", "a, b,,c"},
                                  {"Iptc.Application2.Keywords", "dog"},
                                  {"Iptc.Application2.Caption", "not a keyword"}},
                         .xmp = {{"Xmp.dc.subject", "dog"}, {"Xmp.dc.subject", " sea, sand "}}});
  // A single text splits at its commas, a list keeps each of its texts whole.
  EXPECT_THAT(Tags(jpeg, "jpg").value(), ElementsAre("a", "b", "", "c", "dog", "dog", "sea, sand"));

  const std::string heic =
      testing::MakeHeic(16, 16, {.xmp = {{"Xmp.dc.subject", "lake"}, {"Xmp.pdf.Keywords", "x,y"}}});
  EXPECT_THAT(Tags(heic, "heic").value(), ::testing::UnorderedElementsAre("lake", "x", "y"));
  EXPECT_THAT(Tags(testing::MakePng(8, 8), "png").value(), IsEmpty());
}

TEST(ExtractPhotoTagsTest, Latin1KeywordsBecomeUtf8) {
  // IPTC keywords without a character set are Latin-1; UTF-8 ones stay as they are.
  const std::string jpeg = testing::MakeJpeg(
      8, 8, {.iptc = {{"Iptc.Application2.Keywords", "K\xf6ln, M\xc3\xbcnchen"}}});
  EXPECT_THAT(Tags(jpeg, "jpg").value(), ElementsAre("K\u00f6ln", "M\u00fcnchen"));
}

TEST(ExtractPhotoTagsTest, UnknownFormatsAndUnreadableFilesFail) {
  auto tags = Tags("plain text", "txt");
  ASSERT_FALSE(tags);
  EXPECT_EQ(tags.error().Message(), "unsupported image format: txt");
  tags = Tags(std::string("\xFF\xD8\xFF\xE1\xFF\xFF", 6) + "cut short", "jpg");
  ASSERT_FALSE(tags);
  EXPECT_THAT(tags.error().Message(), ::testing::StartsWith("failed to read image metadata: "));
}

TEST(ExtractPhotoTagsTest, AVideoNamedLikeAPhotoIsRefusedBeforeItsMetadataIsRead) {
  // exiv2 finds its QuickTime reader by the content, and that reader never ends on these
  // bytes: only the reader of the format the name gives may run.
  for (const char* hint : {"jpg", "png", "tif"}) {
    const auto tags = Tags(testing::MakeQuickTimeLike(), hint);
    ASSERT_FALSE(tags) << hint;
    EXPECT_EQ(tags.error().Message(),
              "failed to read image metadata: the content is QuickTime, not the expected image "
              "format")
        << hint;
  }
}

}  // namespace
}  // namespace brendolax::photo
