// Encoding and decoding of every schema message in the binary wire format, the only
// form in which these records are stored or leave a component.
//
// The runtime decodes unknown fields and enum numbers without complaint and keeps them
// for the next encoding; it refuses bytes that are no valid encoding and proto3 strings
// that are not UTF-8. Encoding refuses such strings too, where the runtime itself would
// only log and write them, so that nothing this process writes fails on the reader.
#pragma once

#include <google/protobuf/message.h>

#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::protobuf {

// The message's wire bytes, or an error naming the first string field whose text is not
// valid UTF-8.
base::Result<std::string> Encode(const google::protobuf::Message& message);

// Replaces `out` with the message in `bytes`. An empty input gives every field its
// default. On failure `out` holds no usable value.
base::Result<> Decode(std::string_view bytes, google::protobuf::Message& out);

template <class M>
base::Result<M> Decode(std::string_view bytes) {
  M message;
  BX_TRY(Decode(bytes, message));
  return message;
}

}  // namespace brendolax::protobuf
