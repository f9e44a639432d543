/*
 * Feeds the maker-note readers with notes and a JPEG that the fixtures build in memory. The first
 * test varies one property of a note per case and looks only at the resulting text; the second
 * checks that the raw note is found inside a file.
 */
#include "core/platform/live_photo/apple_maker_note.h"

#include <gtest/gtest.h>

#include "core/platform/testing/live_photo_fixtures.h"

namespace brendolax::platform {
namespace {

using testing::AppleMakerNote;
using testing::MakerNoteEntry;

// The bytes are only viewed during the call; the returned text is a string of its own.
std::optional<std::string> Identifier(const std::string& note) {
  return AppleMakerNoteStringTag({reinterpret_cast<const uint8_t*>(note.data()), note.size()},
                                 kAppleContentIdentifierTag);
}

TEST(AppleMakerNoteStringTag, ReadsTheFirstAsciiEntryOfTheTag) {
  struct Case {
    const char* name;
    std::string note;
    std::optional<std::string> want;
  };
  const std::string id = "5A8B3C2D-1111-2222-3333-444455556666";
  // Some cases rest on the layout. "Canon" replaces the five letters of "Apple", so all later
  // positions stay put. Bytes 12 and 13 hold the byte order. One entry needs 16 + 12 = 28 bytes,
  // so a cut to 27 leaves the table incomplete. Offset 1000 lies past the note's end, and the
  // readable entry after it must not be used instead.
  for (const Case& c :
       {Case{"little-endian", AppleMakerNote({{.value = id + '\0'}}), id},
        Case{"big-endian", AppleMakerNote({{.value = id + '\0'}}, true), id},
        Case{"value in the entry", AppleMakerNote({{.value = "AB\0\0"}}), "AB"},
        Case{"trailing zeros and blanks", AppleMakerNote({{.value = " ab \0\0\0"}}), "ab"},
        Case{"other tags first", AppleMakerNote({{.tag = 8, .value = "nope nope"}, {.value = id}}),
             id},
        Case{"a non-ASCII entry is skipped",
             AppleMakerNote({{.type = 7, .value = "binary data"}, {.value = id}}), id},
        Case{"an empty entry is skipped", AppleMakerNote({{.value = ""}, {.value = id}}), id},
        Case{"the first fitting entry decides",
             AppleMakerNote({{.value = "   \0\0"}, {.value = id}}), std::nullopt},
        Case{"a value past the end",
             AppleMakerNote({{.value = id, .offset = 1000}, {.value = "later one"}}), std::nullopt},
        Case{"no such tag", AppleMakerNote({{.tag = 8, .value = id}}), std::nullopt},
        Case{"no Apple header", "Canon" + AppleMakerNote({{.value = id}}).substr(5), std::nullopt},
        Case{"unknown byte order", AppleMakerNote({{.value = id}}).replace(12, 2, "XX"),
             std::nullopt},
        Case{"entries past the end", AppleMakerNote({{.value = "AB"}}).substr(0, 27), std::nullopt},
        Case{"shorter than its header", "Apple iOS", std::nullopt}}) {
    EXPECT_EQ(Identifier(c.note), c.want) << c.name;
  }
}

TEST(ExifMakerNotes, FindsTheNoteInTheExifDirectory) {
  const std::string note = AppleMakerNote({{.value = "id-1"}});
  // The leading text shifts the EXIF block, so the test fails if directory offsets are counted
  // from the file's start.
  const std::string jpeg = "leading bytes" + testing::JpegWithMakerNote(note);
  const auto notes = ExifMakerNotes({reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()});
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(std::string(notes[0].begin(), notes[0].end()), note);

  const std::string plain = "\xFF\xD8 no exif here \xFF\xD9";
  EXPECT_TRUE(
      ExifMakerNotes({reinterpret_cast<const uint8_t*>(plain.data()), plain.size()}).empty());
}

}  // namespace
}  // namespace brendolax::platform
