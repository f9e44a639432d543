/*
 * Makes small RGB images in memory for tests and reads single pixels back. Uniform and
 * Checkerboard fill a packed byte vector, three bytes a pixel and row after row, and FromRgb turns
 * it into an image.
 */
#include "core/search/face/testing/test_images.h"

#include "core/utils/image/vips_init.h"

namespace brendolax::face::testing {

vips::VImage FromRgb(const std::vector<uint8_t>& rgb, int width, int height) {
  (void)utils::InitVips();
  // new_from_memory only borrows the bytes, so copy_memory has to come last: without it the image
  // would point into a vector that Uniform and Checkerboard free on return.
  return vips::VImage::new_from_memory(const_cast<uint8_t*>(rgb.data()), rgb.size(), width, height,
                                       3, VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .copy_memory();
}

vips::VImage Uniform(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb(size_t{3} * width * height);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
  return FromRgb(rgb, width, height);
}

vips::VImage Checkerboard(int width, int height, int cell) {
  std::vector<uint8_t> rgb(size_t{3} * width * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // With cell 2, pixel (2, 0) gives 1 + 0, odd and white; (2, 2) gives 1 + 1, even and black.
      const uint8_t v = ((x / cell + y / cell) % 2) ? 255 : 0;
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = p[1] = p[2] = v;
    }
  }
  return FromRgb(rgb, width, height);
}

std::vector<uint8_t> PixelAt(const vips::VImage& image, int x, int y) {
  const std::vector<double> p = image.getpoint(x, y);
  return {static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]), static_cast<uint8_t>(p[2])};
}

}  // namespace brendolax::face::testing
