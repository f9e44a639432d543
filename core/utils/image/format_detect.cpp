/*
 * Names a photo's format from its leading bytes and falls back to the extension. DetectFormat
 * reads the head from a stream and hands it to DetectFormatFromHead, which tries fixed signatures
 * first, then TIFF, then the brands of an ISO media file. The order matters for TIFF, where the
 * extension may refine the answer. MapImageFormatToImageMeta is a separate lookup that works on
 * names alone.
 */
#include "core/utils/image/format_detect.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "core/base/format.h"

namespace brendolax::utils {

namespace {

using Bytes = std::span<const uint8_t>;

std::string LowerWithoutDot(std::string_view name) {
  std::string out(name);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  if (out.starts_with('.')) out.erase(0, 1);
  return out;
}

std::string NormalizeExtension(std::string_view extension) {
  std::string e = LowerWithoutDot(extension);
  if (e == "jpg") return "jpeg";
  if (e == "tif") return "tiff";
  return e;
}

// A head too short for the pattern counts as no match. Both sides are compared as uint8_t, since a
// signature byte such as 0xFF is negative where char is signed.
bool HasAt(Bytes head, size_t at, std::string_view pattern) {
  return head.size() >= at + pattern.size() &&
         std::equal(pattern.begin(), pattern.end(), head.begin() + at,
                    [](char p, uint8_t b) { return static_cast<uint8_t>(p) == b; });
}

// The image signatures of content-type sniffing that the metadata reader handles.
std::string_view SniffImage(Bytes head) {
  if (HasAt(head, 0, "\x89PNG\r\n\x1a\n")) return "png";
  if (HasAt(head, 0, "\xFF\xD8\xFF")) return "jpeg";
  // Bytes 4 to 7 hold the RIFF length, which varies, so they are not compared.
  if (HasAt(head, 0, "RIFF") && HasAt(head, 8, "WEBPVP")) return "webp";
  return {};
}

bool IsTiff(Bytes head) {
  // The explicit length 4 keeps the NUL in the pattern; without it "MM\0*" would end after two
  // characters.
  return HasAt(head, 0, std::string_view("II*\0", 4)) ||
         HasAt(head, 0, std::string_view("MM\0*", 4));
}

// Raw formats that are TIFF inside; only their extension tells them apart.
bool IsTiffBasedRaw(std::string_view e) {
  return e == "raw" || e == "cr2" || e == "dng" || e == "nef" || e == "pef";
}

// The caller must have checked that b holds at + n bytes. For example, 00 00 00 18 gives 24.
uint64_t BigEndian(Bytes b, size_t at, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | b[at + i];
  return v;
}

}  // namespace

std::string DetectISOImageFormat(Bytes b) {
  if (b.size() < 16 || !HasAt(b, 4, "ftyp")) return {};
  uint64_t size = BigEndian(b, 0, 4);
  size_t start = 8;
  // A size of 1 means that the real size follows as 64 bits in bytes 8 to 15. Brands then start at
  // 16, and 24 bytes are needed to reach past the major brand and minor version.
  if (size == 1) {
    if (b.size() < 24) return {};
    size = BigEndian(b, 8, 8);
    start = 16;
  } else if (size == 0) {
    size = b.size();  // the box runs to the end
  }
  if (size < start + 8) return {};
  std::string found;
  // The box may be longer than the head that was read, so both ends limit the loop.
  for (size_t at = start; at + 4 <= size && at + 4 <= b.size(); at += 4) {
    if (at == start + 4) continue;  // the minor version, not a brand
    const std::string_view brand(reinterpret_cast<const char*>(b.data() + at), 4);
    // AVIF returns at once, while the others are only remembered because an AVIF brand may still
    // follow: mif1, heic, avif gives "avif".
    if (brand == "avif" || brand == "avis") return "avif";
    static constexpr std::array<std::string_view, 8> kHeic = {"heic", "heix", "hevc", "hevx",
                                                              "heim", "heis", "hevm", "hevs"};
    if (std::ranges::find(kHeic, brand) != kHeic.end()) {
      found = "heic";
    } else if ((brand == "mif1" || brand == "msf1") && found.empty()) {
      found = "heif";
    }
  }
  return found;
}

std::string DetectFormatFromHead(std::string_view extension, Bytes head) {
  std::string e = NormalizeExtension(extension);
  if (const std::string_view sniffed = SniffImage(head); !sniffed.empty()) {
    return std::string(sniffed);
  }
  if (IsTiff(head)) {
    // The CR2 mark is tested before the extension, so a CR2 file named .jpg is still "cr2".
    if (HasAt(head, 8, std::string_view("CR\x02\0", 4))) return "cr2";
    return IsTiffBasedRaw(e) ? e : "tiff";
  }
  if (std::string iso = DetectISOImageFormat(head); !iso.empty()) return iso;
  return e;
}

base::Result<std::string> DetectFormat(std::string_view extension, std::istream& in) {
  std::array<uint8_t, kFormatHeadSize> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  // A file shorter than the buffer sets eof and fail but not bad, so only real read errors end
  // here.
  if (in.bad()) return base::Errorf("failed to read the head of the file");
  const auto got = static_cast<size_t>(in.gcount());
  in.clear();  // a short file only hit its end
  return DetectFormatFromHead(extension, Bytes(head.data(), got));
}

base::Result<ImageMetaFormat> MapImageFormatToImageMeta(std::string_view name) {
  static const std::map<std::string, ImageMetaFormat, std::less<>> kKinds = {
      {"jpg", ImageMetaFormat::kJPEG},  {"jpeg", ImageMetaFormat::kJPEG},
      {"tif", ImageMetaFormat::kTIFF},  {"tiff", ImageMetaFormat::kTIFF},
      {"png", ImageMetaFormat::kPNG},   {"webp", ImageMetaFormat::kWebP},
      {"heic", ImageMetaFormat::kHEIF}, {"heif", ImageMetaFormat::kHEIF},
      {"avif", ImageMetaFormat::kAVIF}, {"dng", ImageMetaFormat::kDNG},
      {"cr2", ImageMetaFormat::kCR2},   {"nef", ImageMetaFormat::kNEF},
      {"raw", ImageMetaFormat::kARW},   {"pef", ImageMetaFormat::kPEF},
  };
  // Only case and the dot are normalised here, so the table lists both "jpg" and "jpeg".
  const std::string lowered = LowerWithoutDot(name);
  const auto it = kKinds.find(lowered);
  if (it == kKinds.end()) return base::Errorf("unsupported image format: %s", lowered);
  return it->second;
}

}  // namespace brendolax::utils
