// Standard Base64 (RFC 4648 section 4, with padding): how keys are stored in settings
// and how byte arrays travel in JSON.
#pragma once

#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/crypto/bytes.h"

namespace brendolax::crypto {

std::string Base64Encode(ByteView data);

// Accepts only the canonical form Base64Encode writes: a multiple of four characters
// of the standard alphabet, "=" only as the one or two closing characters, zero bits
// under the padding, no blanks or line breaks. Anything else is refused, so a damaged
// key setting reads as no key rather than as other bytes.
base::Result<Bytes> Base64Decode(std::string_view text);

}  // namespace brendolax::crypto
