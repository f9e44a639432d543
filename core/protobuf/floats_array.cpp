/*
 * Copies rows of floats into and out of the nested message, one inner array per row, and passes on
 * failures of Encode and Decode.
 */
#include "core/protobuf/floats_array.h"

#include "core/protobuf/wire.h"
#include "platform.pb.h"

namespace brendolax::protobuf {

base::Result<std::string> EncodeFloatsArray(const FloatRows& rows) {
  ::platform::NestedFloatArray nested;
  for (const std::vector<float>& row : rows) {
    // An empty row still adds an inner array, so {1}, {}, {2} stays three rows.
    nested.add_inner_arrays()->mutable_data()->Add(row.begin(), row.end());
  }
  return Encode(nested);
}

base::Result<FloatRows> DecodeFloatsArray(std::string_view bytes) {
  const auto nested = BX_TRY(Decode<::platform::NestedFloatArray>(bytes));
  FloatRows rows;
  rows.reserve(nested.inner_arrays_size());
  for (const ::platform::FloatArray& row : nested.inner_arrays()) {
    rows.emplace_back(row.data().begin(), row.data().end());
  }
  return rows;
}

}  // namespace brendolax::protobuf
