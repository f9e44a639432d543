/*
 * Converts a libvips image into a packed buffer of four bytes a pixel, draws on that buffer and
 * encodes it as WebP. The drawing routines write pixels through Set, whose bounds test does the
 * clipping, so they never check coordinates themselves. A drawn colour replaces all four bytes,
 * alpha included, with no blending. Buffers handed over by the libraries are copied into vectors
 * and released here.
 */
#include "core/search/face/rgba_image.h"

#include <webp/encode.h>

#include <cstdlib>
#include <cstring>

#include "core/base/format.h"
#include "core/base/unicode.h"
#include "core/search/face/bitmap_font.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::face {

Rgba RgbaImage::At(int x, int y) const {
  // Unlike Set, this does no bounds check, so (x, y) must lie inside the image. Widening y first
  // keeps the offset from overflowing int.
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void RgbaImage::Set(int x, int y, const Rgba& colour) {
  if (!Contains(x, y)) return;
  std::memcpy(&pixels[(static_cast<size_t>(y) * width + x) * 4], colour.data(), 4);
}

base::Result<RgbaImage> ToRgba(const vips::VImage& image) {
  BX_TRY(utils::InitVips());
  try {
    vips::VImage rgb = image;
    if (rgb.interpretation() != VIPS_INTERPRETATION_sRGB) {
      rgb = rgb.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    if (rgb.format() != VIPS_FORMAT_UCHAR) rgb = rgb.cast(VIPS_FORMAT_UCHAR);
    // Alpha is added after the cast, so that 255 means opaque on the 8-bit scale.
    if (!rgb.has_alpha()) rgb = rgb.bandjoin_const({255});
    if (rgb.bands() > 4) rgb = rgb.extract_band(0, vips::VImage::option()->set("n", 4));
    RgbaImage out(rgb.width(), rgb.height());
    size_t size = 0;
    void* data = rgb.write_to_memory(&size);
    // The buffer is freed between the two size tests, so it is released on the error path too.
    if (size == out.pixels.size()) std::memcpy(out.pixels.data(), data, size);
    g_free(data);
    if (size != out.pixels.size()) return base::Error("unexpected pixel layout");
    return out;
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to read the image's pixels", e);
  }
}

void DrawLine(RgbaImage& img, int x0, int y0, int x1, int y1, const Rgba& colour) {
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // For (0, 0) to (3, 1), err starts at 2 and the points are (0, 0), (1, 0), (2, 1), (3, 1).
  int err = dx - dy;
  for (;;) {
    img.Set(x0, y0, colour);
    img.Set(x0 - 1, y0, colour);
    img.Set(x0 + 1, y0, colour);
    img.Set(x0, y0 - 1, colour);
    img.Set(x0, y0 + 1, colour);
    if (x0 == x1 && y0 == y1) return;
    // Both tests use the error from before the step, so x and y can move in the same turn.
    const int e2 = 2 * err;
    if (e2 > -dy) err -= dy, x0 += sx;
    if (e2 < dx) err += dx, y0 += sy;
  }
}

void DrawPoint(RgbaImage& img, int x, int y, int radius, const Rgba& colour) {
  for (int i = -radius; i <= radius; ++i) {
    for (int j = -radius; j <= radius; ++j) {
      if (i * i + j * j <= 2 * radius) img.Set(x + i, y + j, colour);
    }
  }
}

void DrawText(RgbaImage& img, int x, int y, std::string_view text, const Rgba& colour) {
  const int top = y - kGlyphAscent;
  for (size_t pos = 0; pos < text.size();) {
    size_t size = 1;
    const char32_t c = base::DecodeRune(text, pos, size);
    pos += size;
    const GlyphRows& rows = Glyph(c);
    for (int r = 0; r < kGlyphHeight; ++r) {
      for (int col = 0; col < kGlyphWidth; ++col) {
        // The leftmost column is the highest bit: in a 7-pixel cell, column 0 tests bit 6.
        if (rows[static_cast<size_t>(r)] & (1 << (kGlyphWidth - 1 - col))) {
          img.Set(x + col, top + r, colour);
        }
      }
    }
    x += kGlyphWidth;
  }
}

base::Result<std::vector<uint8_t>> EncodeWebP(const RgbaImage& img, float quality) {
  uint8_t* out = nullptr;
  const size_t size =
      WebPEncodeRGBA(img.pixels.data(), img.width, img.height, img.width * 4, quality, &out);
  // A size of zero is how libwebp reports failure.
  if (size == 0) {
    WebPFree(out);
    return base::Errorf("WebP encoding of a %dx%d image failed", img.width, img.height);
  }
  std::vector<uint8_t> bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

}  // namespace brendolax::face
