// A text as a QR code picture, for share links and invitations that another
// phone can scan: error correction level Q, 20 pixels per module, a white
// border of 40 pixels, black on opaque white, encoded as JPEG at quality 75.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/base/log.h"

namespace brendolax::library {

// The JPEG bytes; "could not generate QRCode: %w" for a text no symbol holds
// (over 1663 bytes of arbitrary data), "failed to write QR code to buffer: %w"
// when encoding fails.
base::Result<std::vector<uint8_t>> GenerateQrCode(const base::Logger &logger,
                                                  std::string_view text);

} // namespace brendolax::library
