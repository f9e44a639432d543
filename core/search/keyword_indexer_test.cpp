/*
 * Runs the keyword indexer over photo files held in memory. A helper in the fixture indexes one
 * medium and reduces the labels to their texts, passing an error through unchanged. The tests fill
 * the in-memory store first, then read back from it how much was read and whether the reader was
 * given back.
 */
#include "core/search/keyword_indexer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "core/photo/testing/photo_files.h"
#include "core/search/testing/memory_original.h"

namespace brendolax::search {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::MemoryOriginals;

class KeywordIndexerTest : public ::testing::Test {
 protected:
  base::Result<std::vector<std::string>> Keywords(db::Medium medium) {
    auto labels = indexer_.IndexMediaItem(base::Context(), medium, translations_);
    if (!labels) return labels.error();
    std::vector<std::string> texts;
    for (const SearchLabel& l : *labels) {
      // The expected label borrows its value from the label under test, so this checks the other
      // four fields; the texts are left to the callers.
      EXPECT_EQ(l, (SearchLabel{kLabelTypeKeyword, l.value, kLanguageNeutral, 0, true}));
      texts.push_back(l.value);
    }
    return texts;
  }

  MemoryOriginals originals_;
  KeywordIndexer indexer_{originals_};
  i18n::Translations translations_;
};

TEST_F(KeywordIndexerTest, APhotosKeywordsAreReadWithoutReadingTheWholeFile) {
  // Bytes after the image's end: a reader that only needs the metadata never gets there.
  const std::string padding(4 << 20, '\0');
  originals_.files["/p/IMG.JPG"] =
      photo::testing::MakeJpeg(8, 8,
                               {.iptc = {{"Iptc.Application2.Keywords", "sea, sand"}},
                                .xmp = {{"Xmp.dc.subject", "dog"}}}) +
      padding;
  EXPECT_THAT(Keywords({.local_reference = "/p/IMG.JPG"}).value(),
              ElementsAre("sea", "sand", "dog"));
  EXPECT_TRUE(originals_.released);
  // The padding alone is 4 MiB, so reading to the end of the file would break this 1 MiB limit.
  EXPECT_LT(originals_.read, 1 << 20);

  // libheif seeks to and fro through the container.
  originals_.files["/p/IMG.HEIC"] =
      photo::testing::MakeHeic(16, 16, {.xmp = {{"Xmp.dc.subject", "lake"}}});
  EXPECT_THAT(Keywords({.local_reference = "/p/IMG.HEIC"}).value(), ElementsAre("lake"));
}

TEST_F(KeywordIndexerTest, OtherMediaAndUnreadableFilesHaveNoKeywords) {
  originals_.files["/p/notes.txt"] = "plain text";
  originals_.files["/p/clip.mp4"] = "a video";
  EXPECT_THAT(Keywords({.local_reference = "/p/clip.mp4", .type = 1}).value(), IsEmpty());
  EXPECT_THAT(Keywords({.type = 0}).value(), IsEmpty());
  // Has to come before the text file below, which is opened: a video and a photo without a local
  // reference must return before a reader is asked for.
  EXPECT_EQ(originals_.read, 0);
  EXPECT_THAT(Keywords({.local_reference = "/p/notes.txt"}).value(), IsEmpty());
  EXPECT_TRUE(originals_.released);

  auto missing = Keywords({.local_reference = "/p/gone.jpg"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "could not get original reader: no such file");
}

TEST_F(KeywordIndexerTest, AFailingReadFailsTheMediumInsteadOfGivingNoKeywords) {
  originals_.files["/p/IMG.JPG"] =
      photo::testing::MakeJpeg(8, 8, {.iptc = {{"Iptc.Application2.Keywords", "sea"}}});
  // The file does hold a keyword, so an empty list here would wrongly mark the photo as handled.
  originals_.fail_reads_from = 0;
  auto failed = Keywords({.local_reference = "/p/IMG.JPG"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "could not read original: input/output error");
  EXPECT_TRUE(originals_.released);
}

}  // namespace
}  // namespace brendolax::search
