// An 8-bit RGBA raster of our own for the face debug drawings, and the drawing
// primitives on it. Pixel positions are integers; pixels outside the image are left
// alone, so a drawing may run off any edge.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>
#include <vips/vips8>

#include "core/base/error.h"

namespace brendolax::face {

using Rgba = std::array<uint8_t, 4>;

inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kYellow{255, 255, 0, 255};
inline constexpr Rgba kMagenta{255, 0, 255, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row by row from the top, 4 bytes a pixel

  RgbaImage() = default;
  RgbaImage(int w, int h) : width(w), height(h), pixels(size_t{4} * w * h) {}

  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  Rgba At(int x, int y) const;
  // Sets the pixel when it lies inside the image.
  void Set(int x, int y, const Rgba& colour);
};

// The image as 8-bit sRGB with alpha (opaque where it had none).
base::Result<RgbaImage> ToRgba(const vips::VImage& image);

// Bresenham's line from (x0, y0) to (x1, y1), each point drawn with a plus-shaped brush
// of five pixels.
void DrawLine(RgbaImage& img, int x0, int y0, int x1, int y1, const Rgba& colour);

// Every pixel (x + i, y + j) with i² + j² ≤ 2r, i and j from −r to r.
void DrawPoint(RgbaImage& img, int x, int y, int radius, const Rgba& colour);

// The text on one line in the 7×13 font, starting at the baseline point (x, y). A
// character the font lacks (a line break among them) is drawn as the replacement glyph.
void DrawText(RgbaImage& img, int x, int y, std::string_view text, const Rgba& colour);

// Lossy WebP of the given quality.
base::Result<std::vector<uint8_t>> EncodeWebP(const RgbaImage& img, float quality);

}  // namespace brendolax::face
