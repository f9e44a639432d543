// One model run through the host for the face code: a square image's RGB bytes handed
// to RunOnnxModel with the shape [side, side, 3], and the rows decoded from its result.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>
#include <vips/vips8>

#include "core/base/error.h"
#include "core/platform/float_rows.h"
#include "core/platform/platform.h"

namespace brendolax::face {

// Converts `square` (side × side pixels) to RGB bytes, runs the model's task and gives
// the bytes it left; the error is the conversion's or the task's.
base::Result<std::vector<uint8_t>> RunModel(platform::Platform& platform, std::string_view model,
                                            const vips::VImage& square, int side);

// The rows of an encoded NestedFloatArray.
base::Result<platform::FloatRows> DecodeRows(const std::vector<uint8_t>& bytes);

}  // namespace brendolax::face
