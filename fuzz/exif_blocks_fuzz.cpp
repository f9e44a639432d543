// Our own reading of EXIF blocks in files from anywhere: the orientation, the maker
// notes and the content identifier of an Apple maker note. Every note lies inside the
// file, and no read passes its end.
#include "core/platform/live_photo/apple_maker_note.h"
#include "core/platform/resize/exif_orientation.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  (void)platform::GetExifOrientation(file);
  for (const std::span<const uint8_t> note : platform::ExifMakerNotes(file)) {
    BX_FUZZ_CHECK(note.data() >= file.data() &&
                  note.data() + note.size() <= file.data() + file.size());
    if (const auto id =
            platform::AppleMakerNoteStringTag(note, platform::kAppleContentIdentifierTag)) {
      BX_FUZZ_CHECK(!id->empty() && id->size() <= note.size());
    }
  }
  return 0;
}
