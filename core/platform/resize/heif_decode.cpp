/*
 * Decodes the primary image of a HEIF file into a raster with libheif, or reads its sizes without
 * decoding. Both entry points open the file through OpenPrimary, and smart pointers release the
 * library's objects on every return path. The library reads the caller's bytes in place, so these
 * must stay valid for the whole call.
 */
#include "core/platform/resize/heif_decode.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/base/format.h"
#include "core/platform/resize/raster.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::platform {

namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
// These wrappers are needed because libheif's release functions take pointers to const, which does
// not match the signature Deleter expects.
void ReleaseHandle(heif_image_handle* h) { heif_image_handle_release(h); }
void ReleaseImage(heif_image* i) { heif_image_release(i); }
using ContextPtr = std::unique_ptr<heif_context, Deleter<heif_context, heif_context_free>>;
using HandlePtr = std::unique_ptr<heif_image_handle, Deleter<heif_image_handle, ReleaseHandle>>;
using ImagePtr = std::unique_ptr<heif_image, Deleter<heif_image, ReleaseImage>>;
using OptionsPtr = std::unique_ptr<heif_decoding_options,
                                   Deleter<heif_decoding_options, heif_decoding_options_free>>;

base::Result<> Check(const heif_error& err) {
  if (err.code == heif_error_Ok) return base::Ok();
  return base::Errorf("heif: %s", err.message ? err.message : "unknown error");
}

// The file's context (reading `file` in place) and its primary image.
struct Primary {
  // Declared before the handle so that it is destroyed after it.
  ContextPtr context;
  HandlePtr handle;
};

base::Result<Primary> OpenPrimary(std::span<const uint8_t> file) {
  static std::once_flag once;
  // Threads that arrive during the first call wait until the library is set up.
  std::call_once(once, [] { heif_init(nullptr); });  // loads decoder plugins, if any
  Primary p{ContextPtr(heif_context_alloc()), nullptr};
  BX_TRY(Check(heif_context_read_from_memory_without_copy(p.context.get(), file.data(), file.size(),
                                                          nullptr)));
  heif_image_handle* handle = nullptr;
  BX_TRY(Check(heif_context_get_primary_image_handle(p.context.get(), &handle)));
  // Taken over only after the check, as a failed call gives no handle to release.
  p.handle.reset(handle);
  return p;
}

}  // namespace

// 1 means already upright, and 0 or anything above 8 is no defined orientation, so 6 gives true
// while 0, 1 and 9 give false.
bool TurnsImage(uint16_t exif_orientation) {
  return exif_orientation >= 2 && exif_orientation <= 8;
}

base::Result<vips::VImage> DecodeHeif(std::span<const uint8_t> file, bool as_stored) {
  BX_TRY(utils::InitVips());
  const Primary primary = BX_TRY(OpenPrimary(file));
  const bool alpha = heif_image_handle_has_alpha_channel(primary.handle.get()) != 0;
  OptionsPtr options(heif_decoding_options_alloc());
  // When set, the rotation, mirroring and cropping recorded in the file are not applied.
  options->ignore_transformations = as_stored ? 1 : 0;
  // Deeper samples are reduced to one byte per channel, which the 3 or 4 byte pixels below rely
  // on.
  options->convert_hdr_to_8bit = 1;
  heif_image* decoded = nullptr;
  BX_TRY(Check(heif_decode_image(primary.handle.get(), &decoded, heif_colorspace_RGB,
                                 alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                 options.get())));
  const ImagePtr image(decoded);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (!plane || width <= 0 || height <= 0) return base::Error("heif: the decoder gave no pixels");
  const Raster raster = BX_TRY(NewRaster(width, height, alpha ? 4 : 3));
  // Either side may pad its rows; the smaller stride keeps the copy inside both.
  const size_t row = std::min(raster.stride, static_cast<size_t>(stride));
  for (int y = 0; y < height; ++y) {
    // The cast comes before the multiplication because the product can exceed an int: 40000 rows
    // of 120000 bytes make 4.8 billion.
    std::copy_n(plane + static_cast<size_t>(y) * stride, row, raster.pixels + y * raster.stride);
  }
  return raster.image;
}

base::Result<HeifSizes> HeifImageSizes(std::span<const uint8_t> file) {
  const Primary primary = BX_TRY(OpenPrimary(file));
  const heif_image_handle* h = primary.handle.get();
  // The first size is the stored one, the second has the file's transformations applied: a photo
  // stored as 4032x3024 with a quarter turn gives 4032x3024 and 3024x4032.
  return HeifSizes{{heif_image_handle_get_ispe_width(h), heif_image_handle_get_ispe_height(h)},
                   {heif_image_handle_get_width(h), heif_image_handle_get_height(h)}};
}

}  // namespace brendolax::platform
