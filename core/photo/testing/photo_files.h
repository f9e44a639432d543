// Small photo files made by the tests themselves: a grey image written by libvips
// (JPEG, PNG) or libheif (HEIC), with metadata set through exiv2 by its keys
// ("Exif.Image.Make", "Iptc.Application2.Keywords", "Xmp.dc.subject"). Values are given
// as exiv2 reads them for the key's own type ("6" for a short, "28/10" for a rational,
// "52/1 31/1 30/1" for three); a key given more than once adds a repeated IPTC dataset
// or another element of an XMP array.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace brendolax::photo::testing {

using Entries = std::vector<std::pair<std::string, std::string>>;

struct Metadata {
  Entries exif;
  Entries iptc;
  Entries xmp;
};

std::string MakeJpeg(int width, int height, const Metadata& metadata = {});
std::string MakePng(int width, int height);
// EXIF and XMP as blocks of the primary image.
std::string MakeHeic(int width, int height, const Metadata& metadata = {});

// The JPEG with an entry count far too large in the first directory of its Exif block,
// so that no EXIF tag reads any more.
std::string BreakExif(std::string jpeg);
// The JPEG with the TIFF header of its Exif block overwritten.
std::string BreakExifHeader(std::string jpeg);
// The JPEG with its Exif block (everything after "Exif\0\0" in its segment) zeroed.
std::string ZeroExif(std::string jpeg);

// 81 bytes that exiv2 takes for a QuickTime movie by their content: an "ftyp" box of
// brand "qt  ", then a "dref" box around an "stts" box. exiv2's QuickTime reader never
// finishes reading them.
std::string MakeQuickTimeLike();

}  // namespace brendolax::photo::testing
