// The rasters the in-process scaling works on: 8-bit sRGB in memory, with straight
// alpha as a fourth band where the image has one.
#pragma once

#include <cstdint>
#include <string_view>
#include <vips/vips8>

#include "core/base/error.h"

namespace brendolax::platform {

// An uninitialised 8-bit sRGB image of `bands` (3 or 4) bands in memory, rows packed,
// for a decoder to write its pixels into.
struct Raster {
  vips::VImage image;
  uint8_t* pixels = nullptr;
  size_t stride = 0;  // bytes per row
};
base::Result<Raster> NewRaster(int width, int height, int bands);

}  // namespace brendolax::platform
