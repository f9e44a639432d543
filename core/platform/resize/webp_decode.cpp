/*
 * Reads WebP through libwebp in two stages: the header's features, then the pixels. Both public
 * functions begin with Features, and WebPImageSize stops there. DecodeWebP uses the features to
 * refuse animations and to size a raster, which libwebp then fills directly, so no second copy of
 * the pixels is made.
 */
#include "core/platform/resize/webp_decode.h"

#include <webp/decode.h>

#include "core/base/format.h"
#include "core/platform/resize/raster.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::platform {

namespace {

std::string_view StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "invalid format";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "unexpected end of data";
    default:
      return "decoding failed";
  }
}

base::Result<WebPBitstreamFeatures> Features(std::span<const uint8_t> data) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
  if (status != VP8_STATUS_OK) return base::Errorf("webp: %s", StatusText(status));
  return features;
}

}  // namespace

base::Result<vips::VImage> DecodeWebP(std::span<const uint8_t> file) {
  BX_TRY(utils::InitVips());
  WebPDecoderConfig config;
  // This call must come first, since it sets the defaults of the whole config; it returns 0 when
  // header and library versions disagree.
  if (!WebPInitDecoderConfig(&config)) return base::Error("webp: library version mismatch");
  config.input = BX_TRY(Features(file));
  if (config.input.has_animation) return base::Error("webp: animated images are not supported");
  const bool alpha = config.input.has_alpha != 0;
  // The band count must match the colorspace below: three bytes per pixel for RGB, four for RGBA.
  const Raster raster = BX_TRY(NewRaster(config.input.width, config.input.height, alpha ? 4 : 3));
  // Decoded straight into the raster's memory.
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = raster.pixels;
  // The stride is in bytes, and stride times height tells libwebp how much memory it may fill.
  config.output.u.RGBA.stride = static_cast<int>(raster.stride);
  config.output.u.RGBA.size = raster.stride * config.input.height;
  const VP8StatusCode status = WebPDecode(file.data(), file.size(), &config);
  // With external memory this leaves the pixels alone, so the raster stays valid and the call is
  // right after a failed decode too.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return base::Errorf("webp: %s", StatusText(status));
  return raster.image;
}

base::Result<utils::ImageSize> WebPImageSize(std::span<const uint8_t> head) {
  const WebPBitstreamFeatures features = BX_TRY(Features(head));
  return utils::ImageSize{features.width, features.height};
}

}  // namespace brendolax::platform
