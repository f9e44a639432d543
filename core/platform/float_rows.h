// Rows of 32-bit floats (model outputs) cross the platform seam as an encoded
// NestedFloatArray, one FloatArray per row; a host encodes, the core decodes.
#pragma once

#include "core/protobuf/floats_array.h"

namespace brendolax::platform {

using protobuf::DecodeFloatsArray;
using protobuf::EncodeFloatsArray;
using protobuf::FloatRows;

}  // namespace brendolax::platform
