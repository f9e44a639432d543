// Image files made on the spot for the tests of the in-process scaling: photos with a
// marker in one corner, written as JPEG with any EXIF orientation, PNG, TIFF, WebP and
// HEIC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <vips/vips8>

#include "core/base/error.h"

namespace brendolax::platform::testing {

// A folder of its own under the temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A blue `width` × `height` photo whose top-left quarter is red, as stored; with an
// opaque-to-transparent alpha ramp when `alpha`.
vips::VImage MarkedPhoto(int width, int height, bool alpha = false);

enum class Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight, kNone };

// The corner where the red marker of a MarkedPhoto lies in `image`.
Corner MarkerCorner(const vips::VImage& image);

// Saves `image` to `path` in the format of its extension (".jpg", ".png", ".tif",
// ".webp"), with an EXIF block that holds `orientation` when it is above 0.
void Save(const vips::VImage& image, const std::string& path, int orientation = 0);

// Encodes an image file as HEIC (or AVIF) with heif-enc, which keeps its EXIF block.
base::Result<> EncodeHeif(const std::string& from, const std::string& to, bool avif = false);

// One entry of an EXIF directory as written: the value field holds up to two shorts in
// place, anything else as it is (a long, or an offset).
struct ExifEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;
};
inline constexpr uint16_t kExifOrientationTag = 0x0112;
inline constexpr uint16_t kExifShort = 3;
inline constexpr uint16_t kExifLong = 4;

inline ExifEntry Orientation(uint16_t value) { return {kExifOrientationTag, kExifShort, 1, value}; }

// A TIFF structure (the body of an EXIF block) with one directory per list, chained in
// order: the main image's first, then the thumbnail's.
std::vector<uint8_t> TiffStructure(bool big_endian,
                                   const std::vector<std::vector<ExifEntry>>& directories);

// The JPEG with an APP1 segment of "Exif\0\0" and `block` put right after its start.
std::vector<uint8_t> WithExifSegment(const std::vector<uint8_t>& jpeg,
                                     const std::vector<uint8_t>& block);

// The JPEG with a stray marker halfway through its longest run of entropy-coded data,
// as a damaged card leaves it. In a progressive JPEG libjpeg stops there, so libvips
// refuses the file, while ffmpeg reads past it.
std::vector<uint8_t> DamageScan(std::vector<uint8_t> jpeg);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The width and height of a WebP file, and whether it is one.
struct WebPInfo {
  bool webp = false;
  int width = 0;
  int height = 0;
};
WebPInfo ReadWebPInfo(const std::string& path);

}  // namespace brendolax::platform::testing
