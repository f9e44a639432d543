#include "core/utils/image/model_input.h"

#include "core/base/format.h"
#include "core/utils/image/srgb8.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::utils {

namespace {

using vips::VImage;

// Catmull-Rom is libvips's cubic kernel; no gap, so that a large reduction is one
// kernel pass (as a scaling with that kernel does) rather than a box shrink first.
VImage ScaleCatmullRom(const VImage& image, int width, int height) {
  const double hscale = static_cast<double>(width) / image.width();
  const double vscale = static_cast<double>(height) / image.height();
  VImage scaled = image.resize(
      hscale,
      VImage::option()->set("vscale", vscale)->set("kernel", VIPS_KERNEL_CUBIC)->set("gap", 0.0));
  if (scaled.width() != width || scaled.height() != height) {
    scaled = scaled.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  }
  return scaled;
}

// The scaled image blended over the opaque grey: premultiplied while it is resampled,
// so that transparent pixels do not bleed their colour into their neighbours.
VImage ScaledOverGrey(const VImage& rgb, int width, int height) {
  const std::vector<double> grey(3, kModelInputGrey);
  if (!rgb.has_alpha()) return ScaleCatmullRom(rgb, width, height);
  return ScaleCatmullRom(rgb.premultiply(), width, height)
      .unpremultiply()
      .flatten(VImage::option()->set("background", grey))
      .cast(VIPS_FORMAT_UCHAR);
}

}  // namespace

base::Result<VImage> ResizeForML(const VImage& image, int side) {
  const int w = image.is_null() ? 0 : image.width();
  const int h = image.is_null() ? 0 : image.height();
  if (w <= 0 || h <= 0) return base::Errorf("invalid image size width %d, height %d", w, h);
  BX_TRY(InitVips());
  // Integer arithmetic in 64 bits: side × width cannot overflow for any image size.
  const auto scale = [side](int shorter, int longer) {
    return static_cast<int>(int64_t{shorter} * side / longer);
  };
  const int new_width = h < w ? side : scale(w, h);
  const int new_height = h < w ? scale(h, w) : side;
  try {
    const std::vector<double> opaque_grey = {kModelInputGrey, kModelInputGrey, kModelInputGrey,
                                             255};
    VImage square;
    if (new_width > 0 && new_height > 0) {
      square = ScaledOverGrey(ToSRGB8(image), new_width, new_height)
                   .bandjoin_const({255})
                   .embed(0, 0, side, side,
                          VImage::option()
                              ->set("extend", VIPS_EXTEND_BACKGROUND)
                              ->set("background", opaque_grey));
    } else {
      // An image so thin that its short side scales to nothing leaves only grey.
      square =
          VImage::black(side, side, VImage::option()->set("bands", 4)).new_from_image(opaque_grey);
    }
    return square.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
  } catch (const vips::VError& e) {
    return VipsError("failed to scale the image for the model", e);
  }
}

base::Result<std::vector<uint8_t>> ImgToRGBBytes(const VImage& image) {
  if (image.is_null()) return std::vector<uint8_t>{};
  BX_TRY(InitVips());
  try {
    const VImage pixels = ToSRGB8(image).copy_memory();
    const auto* data = static_cast<const uint8_t*>(pixels.data());
    const int width = pixels.width(), height = pixels.height(), bands = pixels.bands();
    const size_t stride = VIPS_IMAGE_SIZEOF_LINE(pixels.get_image());
    std::vector<uint8_t> rgb(size_t{3} * width * height);
    uint8_t* out = rgb.data();
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = data + y * stride;
      for (int x = 0; x < width; ++x, out += 3) {
        const uint8_t* p = row + x * bands;
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
      }
    }
    return rgb;
  } catch (const vips::VError& e) {
    return VipsError("failed to read the image's pixels", e);
  }
}

}  // namespace brendolax::utils
