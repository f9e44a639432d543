// The maker note that Apple cameras write into a photo's EXIF data: the text "Apple iOS",
// a byte order and a table of entries whose offsets count from the note's first byte.
// Tag 17 holds the content identifier that a live photo's video carries too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brendolax::platform {

inline constexpr uint16_t kAppleContentIdentifierTag = 17;

// The text of the first ASCII entry with `tag` and a non-zero length, without trailing
// zero bytes and surrounding white space; nothing when the note is no Apple note, has
// no such entry, the entry's value passes the note's end, or the text is empty. No byte
// outside the note is read.
std::optional<std::string> AppleMakerNoteStringTag(std::span<const uint8_t> note, uint16_t tag);

// The raw value bytes of every maker-note entry (EXIF tag 0x927C) of the EXIF block in
// `file`, in the order its directories list them; none without a block.
std::vector<std::span<const uint8_t>> ExifMakerNotes(std::span<const uint8_t> file);

}  // namespace brendolax::platform
