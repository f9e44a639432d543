#include "core/platform/live_photo/apple_maker_note.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "core/platform/exif_block.h"
#include "core/platform/tools/output_text.h"

namespace brendolax::platform {

namespace {

constexpr std::string_view kAppleHeader("Apple iOS\0", 10);
constexpr size_t kNoteTableStart = 16;
constexpr uint16_t kAsciiType = 2;

constexpr uint16_t kMakerNoteTag = 0x927C;
// Directories that hang below another: the Exif directory (where the maker note lives),
// GPS and interoperability.
constexpr uint16_t kSubDirectoryTags[] = {0x8769, 0x8825, 0xA005};
// Ends a damaged block whose directory offsets point back at one another.
constexpr size_t kMaxDirectories = 16;

// The byte size of one value of an EXIF type; 0 for a type this reader does not know.
uint64_t TypeSize(uint32_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;
    case 5:
    case 10:
    case 12:
      return 8;
    default:
      return 0;
  }
}

// An entry's value bytes: in the entry itself up to four bytes, else behind its offset.
std::optional<std::span<const uint8_t>> EntryValue(const TiffBlock& block, size_t entry) {
  const auto type = block.U16(entry + 2);
  const auto count = block.U32(entry + 4);
  if (!type || !count) return std::nullopt;
  const uint64_t length = uint64_t{*count} * TypeSize(*type);
  if (length <= 4) return block.Bytes(entry + 8, length);
  const auto offset = block.U32(entry + 8);
  if (!offset) return std::nullopt;
  return block.Bytes(*offset, length);
}

}  // namespace

std::optional<std::string> AppleMakerNoteStringTag(std::span<const uint8_t> note, uint16_t tag) {
  if (note.size() < kNoteTableStart ||
      !std::equal(kAppleHeader.begin(), kAppleHeader.end(), note.begin(),
                  [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; })) {
    return std::nullopt;
  }
  bool big_endian;
  if (note[12] == 'I' && note[13] == 'I') {
    big_endian = false;
  } else if (note[12] == 'M' && note[13] == 'M') {
    big_endian = true;
  } else {
    return std::nullopt;
  }
  const TiffBlock block(note, big_endian);
  const uint32_t entries = *block.U16(14);
  if (note.size() < kNoteTableStart + kExifEntrySize * entries) return std::nullopt;
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t entry = kNoteTableStart + i * kExifEntrySize;
    const uint32_t count = *block.U32(entry + 4);
    if (*block.U16(entry) != tag || *block.U16(entry + 2) != kAsciiType || count == 0) continue;
    // The first entry that fits decides.
    const auto value =
        count <= 4 ? block.Bytes(entry + 8, count) : block.Bytes(*block.U32(entry + 8), count);
    if (!value) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(value->data()), value->size());
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    text = TrimSpace(text);
    if (text.empty()) return std::nullopt;
    return std::string(text);
  }
  return std::nullopt;
}

std::vector<std::span<const uint8_t>> ExifMakerNotes(std::span<const uint8_t> file) {
  std::vector<std::span<const uint8_t>> notes;
  const std::optional<TiffBlock> block = FindExifBlock(file);
  if (!block) return notes;
  std::vector<uint32_t> pending = {*block->U32(4)};
  std::set<uint32_t> seen;
  while (!pending.empty() && seen.size() < kMaxDirectories) {
    const uint32_t directory = pending.front();
    pending.erase(pending.begin());
    if (directory == 0 || !seen.insert(directory).second) continue;
    const auto count = block->U16(directory);
    if (!count) continue;
    const size_t first = directory + size_t{2};
    for (size_t i = 0; i < *count; ++i) {
      const size_t entry = first + i * kExifEntrySize;
      const auto tag = block->U16(entry);
      if (!tag) break;
      if (*tag == kMakerNoteTag) {
        if (const auto value = EntryValue(*block, entry)) notes.push_back(*value);
      } else if (std::ranges::find(kSubDirectoryTags, *tag) != std::end(kSubDirectoryTags)) {
        if (const auto offset = block->U32(entry + 8)) pending.push_back(*offset);
      }
    }
    // The next directory of the chain (the thumbnail's) after those found in this one.
    if (const auto next = block->U32(first + *count * kExifEntrySize)) pending.push_back(*next);
  }
  return notes;
}

}  // namespace brendolax::platform
