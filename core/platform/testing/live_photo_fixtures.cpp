/*
 * Assembles the bytes of a maker note and of a minimal JPEG around it, and installs the matching
 * fake probe for videos. Offsets are computed by hand, so a change to what is written before a
 * value must be matched in them.
 */
#include "core/platform/testing/live_photo_fixtures.h"

namespace brendolax::platform::testing {

namespace {

class ByteWriter {
 public:
  explicit ByteWriter(bool big_endian) : big_endian_(big_endian) {}

  void U16(uint32_t v) { Number(v, 2); }
  void U32(uint32_t v) { Number(v, 4); }
  void Text(std::string_view s) { out_ += s; }
  size_t size() const { return out_.size(); }
  std::string Take() { return std::move(out_); }

 private:
  void Number(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      // For 0x8769 in two bytes, big-endian shifts by 8 then 0 and gives 87 69; little-endian
      // gives 69 87.
      const int shift = big_endian_ ? 8 * (n - 1 - i) : 8 * i;
      out_ += static_cast<char>((v >> shift) & 0xFF);
    }
  }

  bool big_endian_;
  std::string out_;
};

}  // namespace

std::string AppleMakerNote(const std::vector<MakerNoteEntry>& entries, bool big_endian) {
  ByteWriter note(big_endian);
  // The explicit length keeps the NUL bytes, at which a plain literal would end.
  note.Text(std::string_view("Apple iOS\0\0\x01", 12));
  note.Text(big_endian ? "MM" : "II");
  note.U16(static_cast<uint32_t>(entries.size()));
  // Values start after 16 bytes of header and 12 per entry, counted from the note's start. With
  // two entries that is 40, and a first value of 37 bytes puts the second at 77.
  uint32_t data_at = static_cast<uint32_t>(16 + 12 * entries.size());
  std::string data;
  for (const MakerNoteEntry& e : entries) {
    note.U16(e.tag);
    note.U16(e.type);
    note.U32(static_cast<uint32_t>(e.value.size()));
    if (e.value.size() <= 4) {
      note.Text(e.value);
      note.Text(std::string(4 - e.value.size(), '\0'));
      continue;
    }
    note.U32(e.offset != 0 ? e.offset : data_at + static_cast<uint32_t>(data.size()));
    data += e.value;
  }
  note.Text(data);
  return note.Take();
}

std::string JpegWithMakerNote(std::string_view maker_note) {
  // IFD0 at 8 points at the Exif directory at 26, whose one entry points at the note.
  constexpr uint32_t kExifDirectory = 26;
  // The directory at 26 takes 2 + 12 + 4 bytes, which gives 44.
  constexpr uint32_t kNoteAt = 44;
  ByteWriter tiff(false);
  tiff.Text("II*");
  tiff.Text(std::string_view("\0", 1));
  tiff.U32(8);
  tiff.U16(1);
  tiff.U16(0x8769);
  tiff.U16(4);
  tiff.U32(1);
  tiff.U32(kExifDirectory);
  tiff.U32(0);
  tiff.U16(1);
  tiff.U16(0x927C);
  tiff.U16(7);
  tiff.U32(static_cast<uint32_t>(maker_note.size()));
  tiff.U32(kNoteAt);
  tiff.U32(0);
  tiff.Text(maker_note);
  const std::string block = "Exif" + std::string(2, '\0') + tiff.Take();
  ByteWriter jpeg(true);
  jpeg.Text("\xFF\xD8\xFF\xE1");
  // The segment length counts its own two bytes and must fit in 16 bits, which limits the note to
  // 65483 bytes.
  jpeg.U16(static_cast<uint32_t>(block.size() + 2));
  jpeg.Text(block);
  jpeg.Text("\xFF\xD9");
  return jpeg.Take();
}

void InstallIdentifierProbe(const FakeTools& tools) {
  // The empty loop leaves the last argument in `last`. The content enters the JSON unescaped, so
  // an identifier must not hold quotes or backslashes.
  tools.Install(
      "ffprobe",
      "for last; do :; done\n"
      "printf '{\"format\":{\"tags\":{\"com.apple.quicktime.content.identifier\":\"%s\"}}}' "
      "\"$(cat \"$last\")\"");
}

}  // namespace brendolax::platform::testing
