/*
 * Builds small image files in memory for tests, with chosen metadata or deliberate damage. Grey
 * draws the pixels with libvips, exiv2 writes the JPEG metadata, and libheif encodes the HEIC
 * files. BreakExif, BreakExifHeader and ZeroExif take a finished JPEG and overwrite bytes in place
 * without changing its length, so they need one made with Exif entries and throw otherwise.
 */
#include "core/photo/testing/photo_files.h"

#include <libheif/heif.h>

#include <exiv2/exiv2.hpp>
#include <map>
#include <memory>
#include <stdexcept>
#include <vips/vips8>

#include "core/photo/exiv2_tags.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::photo::testing {

namespace {

std::string Grey(int width, int height, const char* suffix) {
  if (!utils::InitVips()) throw std::runtime_error("libvips does not start");
  // Black pixels times 1 plus 128 give a uniform mid grey.
  const vips::VImage image =
      vips::VImage::black(width, height).linear(1, 128).cast(VIPS_FORMAT_UCHAR);
  void* data = nullptr;
  size_t size = 0;
  image.write_to_buffer(suffix, &data, &size);
  // The buffer belongs to libvips' allocator, so it is copied before g_free.
  std::string bytes(static_cast<const char*>(data), size);
  g_free(data);
  return bytes;
}

Exiv2::ExifData Exif(const Entries& entries) {
  Exiv2::ExifData data;
  for (const auto& [key, value] : entries) data[key] = value;
  return data;
}

// Repeated keys become array elements, in order.
Exiv2::XmpData Xmp(const Entries& entries) {
  std::map<std::string, Exiv2::Value::AutoPtr> values;
  // The map sorts by key, so this remembers the order in which the keys first appeared.
  std::vector<std::string> order;
  for (const auto& [key, text] : entries) {
    auto& value = values[key];
    if (!value.get()) {
      // The property's registered type decides whether the value is an array or a single text; for
      // an array, each further read appends an element.
      value = Exiv2::Value::create(Exiv2::XmpProperties::propertyType(Exiv2::XmpKey(key)));
      order.push_back(key);
    }
    value->read(text);
  }
  Exiv2::XmpData data;
  for (const std::string& key : order) data.add(Exiv2::XmpKey(key), values[key].get());
  return data;
}

std::string XmpPacket(const Entries& entries) {
  // No entries give an empty packet, which MakeHeic takes as a sign to add no XMP.
  if (entries.empty()) return {};
  std::string packet;
  if (Exiv2::XmpParser::encode(packet, Xmp(entries)) != 0) throw std::runtime_error("bad XMP");
  return packet;
}

// Appends, so the output is right even if libheif delivers it in several pieces. `user` is the
// string handed to heif_context_write.
heif_error WriteTo(heif_context*, const void* data, size_t size, void* user) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

std::string MakeJpeg(int width, int height, const Metadata& metadata) {
  InitExiv2();
  std::string jpeg = Grey(width, height, ".jpg[strip]");
  // Without entries the stripped JPEG is returned as it is, with no metadata blocks added by
  // exiv2.
  if (metadata.exif.empty() && metadata.iptc.empty() && metadata.xmp.empty()) return jpeg;
  auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.data()),
                                         static_cast<long>(jpeg.size()));
  image->setExifData(Exif(metadata.exif));
  Exiv2::IptcData iptc;
  for (const auto& [key, value] : metadata.iptc) {
    // A fresh datum per entry lets a repeatable key occur several times.
    Exiv2::Iptcdatum datum{Exiv2::IptcKey(key)};
    datum.setValue(value);
    iptc.add(datum);
  }
  image->setIptcData(iptc);
  image->setXmpData(Xmp(metadata.xmp));
  image->writeMetadata();
  // The rewritten file lies in the image's own io, not in `jpeg`, and is read back from its first
  // byte.
  Exiv2::BasicIo& io = image->io();
  io.seek(0, Exiv2::BasicIo::beg);
  const Exiv2::DataBuf all = io.read(static_cast<long>(io.size()));
  return {reinterpret_cast<const char*>(all.pData_), static_cast<size_t>(all.size_)};
}

std::string MakePng(int width, int height) { return Grey(width, height, ".png[strip]"); }

// The order matters: encoding yields the handle, the metadata is attached to that handle, and
// writing comes last so that the file includes it.
std::string MakeHeic(int width, int height, const Metadata& metadata) {
  InitExiv2();
  std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(),
                                                             heif_context_free);
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &encoder).code !=
      heif_error_Ok) {
    throw std::runtime_error("no HEVC encoder");
  }
  heif_image* image = nullptr;
  heif_image_create(width, height, heif_colorspace_monochrome, heif_chroma_monochrome, &image);
  heif_image_add_plane(image, heif_channel_Y, width, height, 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_Y, &stride);
  // Rows are `stride` bytes apart, which may be more than `width`.
  for (int y = 0; y < height; ++y) std::fill_n(plane + y * stride, width, 128);
  heif_image_handle* handle = nullptr;
  heif_context_encode_image(ctx.get(), image, encoder, nullptr, &handle);
  heif_encoder_release(encoder);
  heif_image_release(image);
  if (!metadata.exif.empty()) {
    Exiv2::Blob blob;
    // The blob starts at the TIFF header; libheif puts the distance field before it that
    // ReadHeifBlocks later strips.
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, Exif(metadata.exif));
    heif_context_add_exif_metadata(ctx.get(), handle, blob.data(), static_cast<int>(blob.size()));
  }
  const std::string xmp = XmpPacket(metadata.xmp);
  if (!xmp.empty()) {
    heif_context_add_XMP_metadata(ctx.get(), handle, xmp.data(), static_cast<int>(xmp.size()));
  }
  heif_image_handle_release(handle);
  std::string out;
  heif_writer writer{1, WriteTo};
  heif_context_write(ctx.get(), &writer, &out);
  return out;
}

namespace {

// Where the TIFF header of the Exif block begins.
size_t TiffHeader(const std::string& jpeg) {
  // The length is given because a plain literal would end at its first zero byte.
  const size_t exif = jpeg.find(std::string("Exif\0\0", 6));
  if (exif == std::string::npos) throw std::runtime_error("no Exif block");
  return exif + 6;
}

}  // namespace

// exiv2 writes the first directory right after the header, its entry count first.
std::string BreakExif(std::string jpeg) {
  // Skips the 8-byte TIFF header. The entry count becomes 0x7F7F, or 32639 in either byte order,
  // far more than the block holds.
  jpeg.replace(TiffHeader(jpeg) + 8, 2, "\x7F\x7F");
  return jpeg;
}

// Overwrites the byte-order mark and magic number but leaves "Exif\0\0" alone, so the segment is
// still recognised as Exif.
std::string BreakExifHeader(std::string jpeg) {
  jpeg.replace(TiffHeader(jpeg), 4, "XXXX");
  return jpeg;
}

// The segment's length field, which counts itself, sits right before "Exif\0\0".
std::string ZeroExif(std::string jpeg) {
  const size_t tiff = TiffHeader(jpeg);
  // Six bytes of signature and two of length lie before the TIFF header.
  const size_t length_field = tiff - 8;
  const size_t length =
      static_cast<uint8_t>(jpeg[length_field]) << 8 | static_cast<uint8_t>(jpeg[length_field + 1]);
  // The length includes those same eight bytes: a field of 108 means 100 bytes of TIFF data to
  // clear.
  jpeg.replace(tiff, length - 8, length - 8, '\0');
  return jpeg;
}

// Nests boxes of a 32-bit big-endian size, a four-letter type and a payload. The size counts its
// own 8-byte header, so the 12-byte "ftyp" payload makes a box of 20. The "dref" box holds a
// 12-byte "stts" box and 41 zeros, 61 bytes in total.
std::string MakeQuickTimeLike() {
  const auto box = [](std::string_view type, const std::string& payload) {
    const auto size = static_cast<uint32_t>(8 + payload.size());
    std::string out{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                    static_cast<char>(size >> 8), static_cast<char>(size)};
    return out.append(type).append(payload);
  };
  const std::string ftyp = box("ftyp", std::string("qt  \0\0\0\0qt  ", 12));
  return ftyp + box("dref", box("stts", std::string(4, '\0')) + std::string(41, '\0'));
}

}  // namespace brendolax::photo::testing
