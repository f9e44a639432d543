// The QR-code image that shells show for invitation and share links: the text in one
// segment of the narrowest single mode that holds it (numeric, alphanumeric or bytes),
// at error-correction level Q in the smallest version that fits, drawn with 20-pixel
// modules and a 40-pixel white margin, and encoded as JPEG at quality 75.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/base/log.h"

namespace brendolax::app {

inline constexpr int kQrModulePixels = 20;
inline constexpr int kQrMarginPixels = 40;
inline constexpr int kQrJpegQuality = 75;

// The symbol before drawing: `width` modules a side, row after row, true for a dark one.
struct QrSymbol {
  int version = 0;
  int width = 0;
  std::vector<bool> dark;
};

// Fails with "could not generate QRCode: %w" when the text does not fit in version 40.
// An empty text gives a version-1 symbol.
base::Result<QrSymbol> EncodeQrSymbol(std::string_view text);

// The bytes of one JPEG file, timed as "GenerateQrCode"; drawing or encoding failures
// are "failed to write QR code to buffer: %w".
base::Result<std::vector<uint8_t>> GenerateQrCode(const base::Logger& logger,
                                                  std::string_view text);

}  // namespace brendolax::app
