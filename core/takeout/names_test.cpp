/*
 * Pins down how names are split, indexed and counted, and which archive and entry names are
 * accepted. The cases are mostly near misses, names that differ from an accepted form in one
 * detail, so they mark where each rule ends.
 */
#include "core/takeout/names.h"

#include <gtest/gtest.h>

#include "core/takeout/entry_names.h"

namespace brendolax::takeout {
namespace {

TEST(NamesTest, SplitsNamesAsTakeoutWritesThem) {
  EXPECT_EQ(Extension("IMG_1.JPG.json"), ".json");
  // The only dot belongs to a folder, not to the last element.
  EXPECT_EQ(Extension("a/b.c/photo"), "");
  EXPECT_EQ(CutExtension("Photos/IMG_1.JPG.json"), "Photos/IMG_1.JPG");

  EXPECT_EQ(GetBaseName("Takeout/IMG_1234.JPG.json"), "IMG_1234");
  EXPECT_EQ(GetBaseName("IMG_1234(1).JPG"), "IMG_1234(1)");
  EXPECT_EQ(GetBaseName("Takeout/.hidden.jpg"), "");

  EXPECT_EQ(EntryFolder("Takeout/Trip/a.json"), "Takeout/Trip");
  EXPECT_EQ(EntryFolder("a.json"), ".");
}

TEST(NamesTest, FindsTheIndexOfACopy) {
  struct Case {
    std::string_view name;
    std::string_view without;
    std::string_view index;
  };
  // A minus sign counts as part of a decimal. The 20 nines exceed what 64 bits can hold, so that
  // name stays whole although it has only digits between the parentheses.
  for (const Case& c :
       {Case{"IMG_1234(1).JPG", "IMG_1234.JPG", "1"},
        Case{"IMG_1234.JPG(2).json", "IMG_1234.JPG.json", "2"},
        Case{"IMG(-3).JPG", "IMG.JPG", "-3"}, Case{"Trip (Day).JPG", "Trip (Day).JPG", ""},
        Case{"a)(1.JPG", "a)(1.JPG", ""},
        Case{"a(1)(x).JPG", "a(1)(x).JPG", ""},  // only the last pair counts
        Case{"a(99999999999999999999).JPG", "a(99999999999999999999).JPG", ""}}) {
    const FileIndex split = GetFileIndex(c.name);
    EXPECT_EQ(split.name, c.without) << c.name;
    EXPECT_EQ(split.index, c.index) << c.name;
  }
}

// "héllo" has 5 characters in 6 bytes, so a count in bytes would give 6, and a cut after 2 bytes
// would split the "é".
TEST(NamesTest, CountsCharactersNotBytes) {
  EXPECT_EQ(CharacterCount("héllo"), 5u);
  EXPECT_EQ(FirstCharacters("héllo", 2), "hé");
  EXPECT_EQ(FirstCharacters("hé", 9), "hé");
  EXPECT_EQ(DropLastCharacter("hé"), "h");
}

TEST(EntryNamesTest, KnowsTakeoutArchivesByName) {
  for (std::string_view name : {"takeout-20240102T030405Z.zip", "takeout-20240102T030405Z-3.zip",
                                "takeout-20240102T030405Z-1-2.zip"}) {
    EXPECT_TRUE(IsTakeoutArchiveName(name)) << name;
  }
  // Each name breaks the pattern in one place: upper case in the prefix or the ending, a date of
  // seven digits, text after or before the name, a dash with no number.
  for (std::string_view name :
       {"Takeout-20240102T030405Z.zip", "takeout-20240102T030405Z.ZIP",
        "takeout-2024010T030405Z.zip", "takeout-20240102T030405Z.zip.part",
        "old-takeout-20240102T030405Z.zip", "takeout-20240102T030405Z-.zip"}) {
    EXPECT_FALSE(IsTakeoutArchiveName(name)) << name;
  }
  EXPECT_TRUE(IsAlbumMetadataName("métadonnées.json"));
  EXPECT_FALSE(IsAlbumMetadataName("Metadata.json"));
}

TEST(EntryNamesTest, RefusesNamesThatCouldLeadElsewhere) {
  // Two dots inside an element are accepted; below, ".." is refused as an element of its own.
  for (std::string_view name : {"Takeout/Trip/a.jpg", "é.jpg", "a..b.jpg", "Takeout/.x"}) {
    EXPECT_TRUE(IsSafeEntryName(name)) << name;
  }
  // The last two are not valid UTF-8: \xff can't occur in it, and \xc3 lacks its second byte.
  for (std::string_view name : {"", "/etc/passwd", "a\\b.jpg", "a//b.jpg", "a/../b.jpg", "..",
                                "./a.jpg", "a/.", "\xff.jpg", "Takeout/\xc3"}) {
    EXPECT_FALSE(IsSafeEntryName(name)) << name;
  }
  // The explicit length keeps the zero byte in the text; built from the literal alone, the view
  // would end after "a".
  EXPECT_FALSE(IsSafeEntryName(std::string_view("a\0.jpg", 6)));
}

}  // namespace
}  // namespace brendolax::takeout
