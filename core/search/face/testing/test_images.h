// Small images made in memory for the face tests.
#pragma once

#include <cstdint>
#include <vector>
#include <vips/vips8>

namespace brendolax::face::testing {

// Packed RGB bytes as an 8-bit sRGB image of width × height.
vips::VImage FromRgb(const std::vector<uint8_t>& rgb, int width, int height);

// One colour everywhere.
vips::VImage Uniform(int width, int height, uint8_t r, uint8_t g, uint8_t b);

// Black and white squares of `cell` pixels: as sharp as a face crop can be.
vips::VImage Checkerboard(int width, int height, int cell);

// The RGB of pixel (x, y).
std::vector<uint8_t> PixelAt(const vips::VImage& image, int x, int y);

}  // namespace brendolax::face::testing
