// Live-photo halves made by the tests: photos whose EXIF block carries an Apple maker
// note, and a fake ffprobe that reports a video file's content as its content
// identifier, so that a test writes the identifier straight into the "video".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/testing/fake_tools.h"

namespace brendolax::platform::testing {

struct MakerNoteEntry {
  uint16_t tag = 17;
  uint16_t type = 2;  // ASCII
  std::string value;  // up to four bytes sit in the entry, longer ones after the table
  // An offset to write instead of the value's, for notes that point past their end.
  uint32_t offset = 0;
};

// An Apple maker note ("Apple iOS", the byte order, the entry table, the values).
std::string AppleMakerNote(const std::vector<MakerNoteEntry>& entries, bool big_endian = false);

// A JPEG whose EXIF block holds `maker_note` in its Exif directory; no pixels follow.
std::string JpegWithMakerNote(std::string_view maker_note);

// A photo that carries `identifier` as its content identifier.
inline std::string LivePhoto(std::string_view identifier) {
  return JpegWithMakerNote(AppleMakerNote({{.value = std::string(identifier) + '\0'}}));
}

// Installs an ffprobe whose report names the content of its last argument (the file)
// as the file's content identifier.
void InstallIdentifierProbe(const FakeTools& tools);

}  // namespace brendolax::platform::testing
