#include "core/photo/exiv2_tags.h"

#include <exiv2/exiv2.hpp>
// The video readers' type numbers, which exiv2.hpp leaves out.
#include <exiv2/matroskavideo.hpp>
#include <exiv2/quicktimevideo.hpp>
#include <exiv2/riffvideo.hpp>
#include <exiv2/webpimage.hpp>
#include <mutex>
#include <string>

#include "core/base/format.h"
#include "core/base/log.h"
#include "core/photo/exiv2_stream_io.h"

namespace brendolax::photo {

namespace {

struct KeyName {
  std::string_view key;   // exiv2's key
  std::string_view name;  // the reader name the rules look for
};

// The tags the metadata rules read, and nothing else: thumbnail, maker-note and
// sub-image directories carry tags of the same names that must not replace the main
// image's.
constexpr KeyName kKnownKeys[] = {
    {"Exif.Photo.PixelXDimension", "ExifImageWidth"},
    {"Exif.Photo.PixelYDimension", "ExifImageHeight"},
    {"Exif.Image.Orientation", "Orientation"},
    {"Exif.Image.Make", "Make"},
    {"Exif.Image.Model", "Model"},
    {"Exif.Photo.UserComment", "UserComment"},
    {"Exif.Image.ImageDescription", "ImageDescription"},
    {"Exif.Photo.FNumber", "FNumber"},
    {"Exif.Photo.ExposureTime", "ExposureTime"},
    {"Exif.Photo.FocalLength", "FocalLength"},
    {"Exif.Photo.ISOSpeedRatings", "ISO"},
    {"Exif.Image.DateTime", "ModifyDate"},
    {"Exif.Photo.DateTimeOriginal", "DateTimeOriginal"},
    {"Exif.Photo.OffsetTime", "OffsetTime"},
    {"Exif.Photo.OffsetTimeOriginal", "OffsetTimeOriginal"},
    {"Exif.GPSInfo.GPSLatitudeRef", "GPSLatitudeRef"},
    {"Exif.GPSInfo.GPSLatitude", "GPSLatitude"},
    {"Exif.GPSInfo.GPSLongitudeRef", "GPSLongitudeRef"},
    {"Exif.GPSInfo.GPSLongitude", "GPSLongitude"},
    {"Iptc.Application2.Caption", "Caption-Abstract"},
    {"Iptc.Application2.DateCreated", "DateCreated"},
    {"Iptc.Application2.TimeCreated", "TimeCreated"},
    {"Iptc.Application2.Keywords", "Keywords"},
    {"Xmp.dc.description", "Description"},
    {"Xmp.tiff.ImageDescription", "ImageDescription"},
    {"Xmp.exif.DateTimeOriginal", "DateTimeOriginal"},
    {"Xmp.xmp.CreateDate", "CreateDate"},
    {"Xmp.exif.GPSLatitude", "GPSLatitude"},
    {"Xmp.exif.GPSLongitude", "GPSLongitude"},
    {"Xmp.dc.subject", "Subject"},
    {"Xmp.pdf.Keywords", "Keywords"},
};

std::string_view KnownName(std::string_view key) {
  for (const KeyName& k : kKnownKeys) {
    if (k.key == key) return k.name;
  }
  return {};
}

// EXIF texts are NUL-terminated in the file, and some writers pad them with NULs.
std::string WithoutTrailingNuls(std::string s) {
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

template <class T>
TagValue Numbers(const Exiv2::Value& v, T (*element)(const Exiv2::Value&, long)) {
  if (v.count() == 1) return element(v, 0);
  TagList list;
  for (long i = 0; i < v.count(); ++i) list.emplace_back(element(v, i));
  return list;
}

uint16_t Uint16At(const Exiv2::Value& v, long i) { return static_cast<uint16_t>(v.toLong(i)); }
uint32_t Uint32At(const Exiv2::Value& v, long i) {
  // toLong is a 32-bit signed reading on some builds; the bits are the same.
  return static_cast<uint32_t>(v.toLong(i));
}
Rational RationalAt(const Exiv2::Value& v, long i) {
  const Exiv2::Rational r = v.toRational(i);
  return {r.first, r.second};
}

std::string Comment(const Exiv2::Value& v) {
  if (const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&v)) {
    return WithoutTrailingNuls(comment->comment());
  }
  // Read as plain bytes: decode them as the comment they are.
  Exiv2::DataBuf raw(v.size());
  v.copy(raw.pData_, Exiv2::littleEndian);
  Exiv2::CommentValue comment;
  comment.read(raw.pData_, raw.size_, Exiv2::littleEndian);
  return WithoutTrailingNuls(comment.comment());
}

std::string IptcDate(const Exiv2::Value& v) {
  const auto& d = dynamic_cast<const Exiv2::DateValue&>(v).getDate();
  return base::Sprintf("%04d:%02d:%02d", d.year, d.month, d.day);
}

std::string IptcTime(const Exiv2::Value& v) {
  const auto& t = dynamic_cast<const Exiv2::TimeValue&>(v).getTime();
  const bool west = t.tzHour < 0 || t.tzMinute < 0;
  return base::Sprintf("%02d:%02d:%02d%c%02d:%02d", t.hour, t.minute, t.second, west ? '-' : '+',
                       std::abs(t.tzHour), std::abs(t.tzMinute));
}

std::string LangAlt(const Exiv2::Value& v) {
  const auto& alt = dynamic_cast<const Exiv2::LangAltValue&>(v);
  if (const auto it = alt.value_.find("x-default"); it != alt.value_.end()) return it->second;
  return alt.value_.empty() ? std::string() : alt.value_.begin()->second;
}

// The value in the rules' types, or nothing for a type they never expect.
std::optional<TagValue> Convert(const Exiv2::Value& v) {
  switch (v.typeId()) {
    case Exiv2::asciiString:
    case Exiv2::string:
    case Exiv2::xmpText:
      return WithoutTrailingNuls(v.toString());
    case Exiv2::comment:
      return Comment(v);
    case Exiv2::unsignedShort:
      return Numbers<uint16_t>(v, Uint16At);
    case Exiv2::unsignedLong:
      return Numbers<uint32_t>(v, Uint32At);
    case Exiv2::unsignedRational:
    case Exiv2::signedRational:
      return Numbers<Rational>(v, RationalAt);
    case Exiv2::date:
      return IptcDate(v);
    case Exiv2::time:
      return IptcTime(v);
    case Exiv2::langAlt:
      return LangAlt(v);
    case Exiv2::xmpBag:
    case Exiv2::xmpSeq:
    case Exiv2::xmpAlt: {
      TagList texts;
      for (long i = 0; i < v.count(); ++i) texts.emplace_back(v.toString(i));
      return texts;
    }
    default:
      return std::nullopt;
  }
}

template <class Data>
void Report(const Data& data, TagSource source, const TagSink& sink) {
  for (const auto& datum : data) {
    const std::string key = datum.key();
    const std::string_view name = KnownName(key);
    if (name.empty()) continue;
    // UserComment is stored as undefined bytes; its meaning comes from its key.
    std::optional<TagValue> value =
        name == "UserComment" ? TagValue(Comment(datum.value())) : Convert(datum.value());
    if (!value) continue;
    sink(TagInfo{.source = source,
                 .name = std::string(name),
                 .ns = key.substr(0, key.rfind('.')),
                 .value = std::move(*value)});
  }
}

void XmpLock(void* mutex, bool lock) {
  auto* m = static_cast<std::recursive_mutex*>(mutex);
  if (lock) {
    m->lock();
  } else {
    m->unlock();
  }
}

void LogExiv2(int level, const char* message) {
  base::DefaultLogger().Debug("exiv2", "level", level, "msg", std::string_view(message));
}

// Whether exiv2's reader of `type` (found by the file's content) is the one for
// `format`: every other reader stays out of reach of a file named like a photo.
bool ReadsAs(int type, utils::ImageMetaFormat format) {
  using utils::ImageMetaFormat;
  switch (format) {
    case ImageMetaFormat::kJPEG:
      return type == Exiv2::ImageType::jpeg;
    case ImageMetaFormat::kPNG:
      return type == Exiv2::ImageType::png;
    case ImageMetaFormat::kWebP:
      return type == Exiv2::ImageType::webp;
    case ImageMetaFormat::kCR2:
      return type == Exiv2::ImageType::cr2 || type == Exiv2::ImageType::tiff;
    case ImageMetaFormat::kTIFF:
    case ImageMetaFormat::kDNG:
    case ImageMetaFormat::kNEF:
    case ImageMetaFormat::kARW:
    case ImageMetaFormat::kPEF:
      return type == Exiv2::ImageType::tiff;
    case ImageMetaFormat::kHEIF:
    case ImageMetaFormat::kAVIF:
      return false;
  }
  return false;
}

std::string TypeName(int type) {
  switch (type) {
    case Exiv2::ImageType::jpeg:
      return "JPEG";
    case Exiv2::ImageType::tiff:
      return "TIFF";
    case Exiv2::ImageType::png:
      return "PNG";
    case Exiv2::ImageType::cr2:
      return "CR2";
    case Exiv2::ImageType::webp:
      return "WebP";
    case Exiv2::ImageType::bmff:
      return "ISO media";
    case Exiv2::ImageType::qtime:
      return "QuickTime";
    case Exiv2::ImageType::riff:
      return "RIFF";
    case Exiv2::ImageType::mkv:
      return "Matroska";
    default:
      return base::Sprintf("image type %d", type);
  }
}

// Runs `read`, turning whatever exiv2 throws into an error value.
template <class F>
base::Result<> Guarded(std::string_view what, F&& read) {
  try {
    read();
    return base::Ok();
  } catch (const Exiv2::AnyError& e) {
    return base::Errorf("%s: %s", what, e.what());
  } catch (const std::exception& e) {
    return base::Errorf("%s: %s", what, e.what());
  }
}

}  // namespace

void InitExiv2() {
  static std::once_flag once;
  static std::recursive_mutex xmp_mutex;
  std::call_once(once, [] {
    Exiv2::LogMsg::setHandler(LogExiv2);
    Exiv2::XmpParser::initialize(XmpLock, &xmp_mutex);
  });
}

base::Result<> DecodeImageTags(std::istream& in, int64_t size, utils::ImageMetaFormat format,
                               const TagSink& sink) {
  InitExiv2();
  Exiv2::Image::AutoPtr image;
  const StreamIo* stream = nullptr;  // owned by the image
  BX_TRY(Guarded("failed to read image metadata", [&] {
    Exiv2::BasicIo::AutoPtr io(new StreamIo(in, size));
    stream = static_cast<const StreamIo*>(io.get());
    image = Exiv2::ImageFactory::open(io);
    if (!image.get()) throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType);
    if (!ReadsAs(image->imageType(), format)) {
      throw Exiv2::Error(Exiv2::kerErrorMessage,
                         base::Sprintf("the content is %s, not the expected image format",
                                       TypeName(image->imageType())));
    }
  }));
  const base::Result<> read = Guarded("failed to read image metadata", [&] {
    image->readMetadata();
    Report(image->exifData(), TagSource::kExif, sink);
    Report(image->iptcData(), TagSource::kIptc, sink);
    Report(image->xmpData(), TagSource::kXmp, sink);
  });
  // A read of the stream that failed says nothing about the file.
  if (read || stream->ReadFailed()) return read;
  return base::Error::Wrap(read.error().Message(), ErrUnreadableMetadata());
}

base::Result<> DecodeMetadataBlocks(std::span<const uint8_t> exif, std::string_view xmp,
                                    const TagSink& sink) {
  InitExiv2();
  const base::Result<> read = Guarded("failed to read image metadata", [&] {
    if (!exif.empty()) {
      Exiv2::ExifData data;
      Exiv2::ExifParser::decode(data, exif.data(), static_cast<uint32_t>(exif.size()));
      Report(data, TagSource::kExif, sink);
    }
    if (!xmp.empty()) {
      // A packet that does not parse is left out, as exiv2 leaves out a damaged block of
      // the files it reads itself (it logs why).
      Exiv2::XmpData data;
      if (Exiv2::XmpParser::decode(data, std::string(xmp)) == 0) {
        Report(data, TagSource::kXmp, sink);
      }
    }
  });
  if (read) return read;
  return base::Error::Wrap(read.error().Message(), ErrUnreadableMetadata());
}

}  // namespace brendolax::photo
