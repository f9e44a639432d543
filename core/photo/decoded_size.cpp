/*
 * Reads an image's dimensions by letting libvips pull bytes from a C++ stream through two
 * callbacks. The format picks the loader, the stream is rewound, and the loader then reads and
 * seeks as it likes.
 */
#include "core/photo/decoded_size.h"

#include <vips/vips.h>

#include <memory>
#include <string>

#include "core/base/format.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::photo {

namespace {

using utils::ImageMetaFormat;

// Each format goes to its own loader, never to one that hands the file to outside
// programs.
const char* LoaderFor(ImageMetaFormat format) {
  switch (format) {
    case ImageMetaFormat::kJPEG:
      return "jpegload_source";
    case ImageMetaFormat::kPNG:
      return "pngload_source";
    case ImageMetaFormat::kWebP:
      return "webpload_source";
    case ImageMetaFormat::kTIFF:
      return "tiffload_source";
    case ImageMetaFormat::kHEIF:
    case ImageMetaFormat::kAVIF:
      return "heifload_source";
    default:
      return nullptr;
  }
}

gint64 ReadSource(VipsSourceCustom*, void* buffer, gint64 length, void* user) {
  auto& in = *static_cast<std::istream*>(user);
  in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(length));
  // A short read at the end sets the fail and eof bits but is no error: the bytes got are
  // returned, and 0 tells libvips the stream has ended.
  if (in.bad()) return -1;
  return in.gcount();
}

gint64 SeekSource(VipsSourceCustom*, gint64 offset, int whence, void* user) {
  auto& in = *static_cast<std::istream*>(user);
  // Reading up to the end leaves the fail bit set, and seekg would then refuse to move.
  in.clear();
  const auto dir = whence == SEEK_SET   ? std::ios::beg
                   : whence == SEEK_CUR ? std::ios::cur
                                        : std::ios::end;
  in.seekg(offset, dir);
  if (in.fail()) return -1;
  return static_cast<gint64>(in.tellg());
}

struct Unref {
  void operator()(void* object) const { g_object_unref(object); }
};

std::string TakeVipsError() {
  // libvips appends its messages to one buffer, so it is cleared here to keep this failure out of
  // the next message.
  std::string message = vips_error_buffer();
  vips_error_clear();
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}

}  // namespace

base::Result<DecodedSize> ReadDecodedSize(std::istream& in, ImageMetaFormat format) {
  const char* loader = LoaderFor(format);
  if (!loader) return DecodedSize{};
  BX_TRY(utils::InitVips());
  in.clear();
  in.seekg(0);
  std::unique_ptr<VipsSourceCustom, Unref> source(vips_source_custom_new());
  g_signal_connect(source.get(), "read", G_CALLBACK(ReadSource), &in);
  g_signal_connect(source.get(), "seek", G_CALLBACK(SeekSource), &in);
  VipsImage* raw = nullptr;
  // The loader needs only the header to fill in the dimensions; no pixels are asked for here.
  if (vips_call(loader, source.get(), &raw, nullptr) != 0) {
    return base::Errorf("failed to read the image header: %s", TakeVipsError());
  }
  std::unique_ptr<VipsImage, Unref> image(raw);
  return DecodedSize{vips_image_get_width(image.get()), vips_image_get_height(image.get())};
}

}  // namespace brendolax::photo
