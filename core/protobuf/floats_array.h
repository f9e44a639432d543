// Model outputs cross the platform interface as an encoded platform.NestedFloatArray:
// one FloatArray per row of the output, in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace brendolax::protobuf {

using FloatRows = std::vector<std::vector<float>>;

// No rows encode to no bytes.
base::Result<std::string> EncodeFloatsArray(const FloatRows& rows);
base::Result<FloatRows> DecodeFloatsArray(std::string_view bytes);

}  // namespace brendolax::protobuf
