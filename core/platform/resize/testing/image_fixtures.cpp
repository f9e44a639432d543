/*
 * Builds the inputs of the resize tests and reads results back. MarkedPhoto draws an image whose
 * red quarter shows how it was turned, Save or EncodeHeif puts it on disk, and MarkerCorner finds
 * the quarter again after processing. The byte-level helpers work on whole files in memory:
 * TiffStructure makes an EXIF body in either byte order, WithExifSegment places it in a JPEG, and
 * DamageScan spoils a JPEG's pixel data while leaving its headers intact. Setup failures mostly
 * surface as exceptions, while EncodeHeif returns a result.
 */
#include "core/platform/resize/testing/image_fixtures.h"

#include <webp/decode.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "core/base/format.h"
#include "core/exec/cmd.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::platform::testing {

using vips::VImage;

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string,
  // and it holds the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "bx-resize-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code is used because an exception leaving a destructor would end
  // the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

VImage MarkedPhoto(int width, int height, bool alpha) {
  if (!utils::InitVips()) throw std::runtime_error("libvips did not start");
  // new_from_image takes its size from the black image and its bands from the vector, giving a
  // constant three-band picture.
  VImage photo = VImage::black(width, height).new_from_image(std::vector<double>{30, 60, 220});
  photo = photo.insert(
      VImage::black(width / 2, height / 2).new_from_image(std::vector<double>{230, 20, 20}), 0, 0);
  photo = photo.cast(VIPS_FORMAT_UCHAR)
              .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  if (alpha) {
    // Band 0 of xyz is each pixel's column, so alpha grows from left to right: a width of 4 gives
    // 0, 63, 127 and 191.
    const VImage ramp = (VImage::xyz(width, height)[0] * (255.0 / width)).cast(VIPS_FORMAT_UCHAR);
    photo = photo.bandjoin(ramp);
  }
  // Renders the pipeline once into memory, so later readers share finished pixels instead of
  // computing them again.
  return photo.copy_memory();
}

// Samples the four corners and expects exactly one to be red. The marker spans half of each side,
// so a patch of a quarter lies well inside it: a 400x300 photo has a 200x150 marker and 100x75
// patches. Sides below 4 would make an empty patch.
Corner MarkerCorner(const VImage& image) {
  const int w = image.width(), h = image.height();
  const struct {
    Corner corner;
    int left, top;
  } quarters[] = {{Corner::kTopLeft, 0, 0},
                  {Corner::kTopRight, w - w / 4, 0},
                  {Corner::kBottomLeft, 0, h - h / 4},
                  {Corner::kBottomRight, w - w / 4, h - h / 4}};
  Corner found = Corner::kNone;
  for (const auto& q : quarters) {
    // The mean red and blue of the corner's patch, a quarter of each side.
    const VImage patch = image.extract_area(q.left, q.top, w / 4, h / 4);
    const double red = patch[0].avg(), blue = patch[2].avg();
    // The limits lie between the marker's 230 red and 20 blue and the background's 30 and 220,
    // which leaves room for lossy compression and colour conversion.
    if (red > 150 && blue < 100) {
      // A second red corner makes the answer ambiguous, so it counts as no marker.
      if (found != Corner::kNone) return Corner::kNone;
      found = q.corner;
    }
  }
  return found;
}

namespace {

// An EXIF block that holds only `orientation` (and what libvips writes beside it), lifted
// from a one-pixel JPEG: the PNG saver writes the block it is given but makes none.
VImage WithExifOrientation(const VImage& image, int orientation) {
  VImage pixel = VImage::black(1, 1).copy();
  pixel.set(VIPS_META_ORIENTATION, orientation);
  VipsBlob* encoded = pixel.jpegsave_buffer();
  size_t length = 0;
  const void* bytes = vips_blob_get(encoded, &length);
  const VImage jpeg = VImage::new_from_buffer(bytes, length, "");
  size_t size = 0;
  const void* exif = jpeg.get_blob(VIPS_META_EXIF_NAME, &size);
  VImage out = image.copy();
  // The block belongs to `jpeg`, so it is copied into `out`, which outlives this function.
  vips_image_set_blob_copy(out.get_image(), VIPS_META_EXIF_NAME, exif, size);
  out.set(VIPS_META_ORIENTATION, orientation);
  // `jpeg` reads from this buffer without owning it, so the reference is dropped only after the
  // EXIF block has been copied.
  vips_area_unref(VIPS_AREA(encoded));
  return out;
}

}  // namespace

void Save(const VImage& image, const std::string& path, int orientation) {
  const VImage out = orientation > 0 ? WithExifOrientation(image, orientation) : image;
  out.write_to_file(path.c_str());
}

base::Result<> EncodeHeif(const std::string& from, const std::string& to, bool avif) {
  std::vector<std::string> args = {"-q", "60", from, "-o", to};
  if (avif) args.insert(args.begin(), "-A");
  auto out = exec::Command("heif-enc", args).CombinedOutput();
  if (!out) return base::Errorf("heif-enc failed: %w", out.error());
  return base::Ok();
}

namespace {

// Collects bytes in one fixed byte order. U32 is built from two U16 calls whose order also follows
// the flag: the value 8 becomes 00 00 00 08 in big-endian and 08 00 00 00 in little-endian.
class TiffWriter {
 public:
  explicit TiffWriter(bool big_endian) : big_(big_endian) {}

  void U16(uint16_t v) {
    if (big_) {
      out_.push_back(v >> 8), out_.push_back(v & 0xFF);
    } else {
      out_.push_back(v & 0xFF), out_.push_back(v >> 8);
    }
  }
  void U32(uint32_t v) {
    if (big_) {
      U16(v >> 16), U16(v & 0xFFFF);
    } else {
      U16(v & 0xFFFF), U16(v >> 16);
    }
  }
  size_t size() const { return out_.size(); }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  bool big_;
  std::vector<uint8_t> out_;
};

}  // namespace

// Writes the eight-byte header, whose last field points to offset 8, then the directories back to
// back. Only entries and links are written, so an entry that holds an offset must have its target
// supplied by the caller.
std::vector<uint8_t> TiffStructure(bool big_endian,
                                   const std::vector<std::vector<ExifEntry>>& directories) {
  TiffWriter out(big_endian);
  out.U16(big_endian ? 0x4D4D : 0x4949);
  out.U16(0x2A);
  out.U32(8);
  for (size_t d = 0; d < directories.size(); ++d) {
    const auto& entries = directories[d];
    out.U16(static_cast<uint16_t>(entries.size()));
    for (const ExifEntry& e : entries) {
      out.U16(e.tag);
      out.U16(e.type);
      out.U32(e.count);
      // A short sits in the first two bytes of the value field.
      if (e.type == kExifShort && e.count <= 2) {
        // The short comes first in either byte order: in big-endian a value of 6 is 00 06 00 00,
        // where U32 would write 00 00 00 06 and a reader of the short would see 0.
        out.U16(static_cast<uint16_t>(e.value));
        out.U16(0);
      } else {
        out.U32(e.value);
      }
    }
    const bool last = d + 1 == directories.size();
    // The link names the position just after itself, hence the 4. With one entry in the first
    // directory, the link starts at 8 + 2 + 12 = 22 and the next directory at 26. A link of 0 ends
    // the chain.
    out.U32(last ? 0 : static_cast<uint32_t>(out.size() + 4));
  }
  return out.Take();
}

std::vector<uint8_t> WithExifSegment(const std::vector<uint8_t>& jpeg,
                                     const std::vector<uint8_t>& block) {
  static constexpr std::string_view kMarker("Exif\0\0", 6);
  // The length counts its own two bytes but not the FF E1 before it: a 26-byte block gives 2 + 6 +
  // 26 = 34. It has 16 bits, so a block may hold at most 65527 bytes.
  const size_t length = 2 + kMarker.size() + block.size();
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);  // the start of image
  out.insert(out.end(),
             {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)});
  out.insert(out.end(), kMarker.begin(), kMarker.end());
  out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Walks the segments from the start, measures the data after each scan header and splits the
// longest run in its middle. Throws when no run reaches 16 bytes.
std::vector<uint8_t> DamageScan(std::vector<uint8_t> jpeg) {
  // The longest run of entropy-coded data: from the end of a scan's header to the next
  // marker (0xFF not followed by a stuffed 0 or a restart number).
  size_t best_start = 0, best_end = 0;
  for (size_t at = 2; at + 4 <= jpeg.size();) {
    const uint8_t marker = jpeg[at + 1];
    if (jpeg[at] != 0xFF || marker == 0xD9) break;
    // A segment's length includes its own two bytes but not the marker: a segment at 2 with length
    // 16 ends at 2 + 2 + 16 = 20.
    const size_t data = at + 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    if (marker != 0xDA) {
      at = data;
      continue;
    }
    size_t end = data;
    // The mask 0xF8 folds the restart markers 0xD0 to 0xD7 into 0xD0, so they count as part of the
    // run, as does a stuffed 0.
    while (end + 1 < jpeg.size() &&
           !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0)) {
      ++end;
    }
    // A progressive JPEG has several scans, so the search goes on; of equal runs the first is
    // kept.
    if (end - data > best_end - best_start) best_start = data, best_end = end;
    at = end;
  }
  if (best_end - best_start < 16) throw std::runtime_error("no scan to damage");
  size_t middle = (best_start + best_end) / 2;
  if (jpeg[middle - 1] == 0xFF) ++middle;  // never between a 0xFF and its stuffed 0
  // 0xFF02 is no marker of any JPEG process.
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(middle), {0xFF, 0x02});
  return jpeg;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

WebPInfo ReadWebPInfo(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  WebPInfo info;
  // A path that can't be read yields no bytes, which is reported as not being WebP instead of
  // throwing.
  info.webp = WebPGetInfo(bytes.data(), bytes.size(), &info.width, &info.height) != 0;
  return info;
}

}  // namespace brendolax::platform::testing
