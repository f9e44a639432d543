/*
 * Turns a text into a JPEG of its QR code in two steps. EncodeQrSymbol has libqrencode lay out the
 * modules and copies them into a QrSymbol; DrawJpeg paints that symbol into a one-band pixel
 * buffer and has libvips compress it. GenerateQrCode runs both inside one timed block. The symbol
 * between the steps knows nothing of margins or pixel sizes, so its version can be checked without
 * decoding an image.
 */
#include "core/app/qr_code.h"

#include <qrencode.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/format.h"
#include "core/search/face/image_files.h"
#include "core/utils/image/vips_init.h"
#include "core/utils/run/timing.h"

namespace brendolax::app {
namespace {

bool IsQrAlphanumeric(unsigned char c) {
  // The nine signs of the QR alphanumeric set, space included. Small letters are outside it, so a
  // single one sends the whole text to byte mode.
  static constexpr std::string_view kSigns = " $%*+-./:";
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || kSigns.find(c) != kSigns.npos;
}

QRencodeMode NarrowestMode(std::string_view text) {
  auto all = [&](auto pred) {
    return std::all_of(text.begin(), text.end(), [&](char c) { return pred(c); });
  };
  // Tried from the densest mode to the loosest: "2024" stops here, "A-1" at the next line, and "a"
  // falls through to bytes.
  if (all([](unsigned char c) { return c >= '0' && c <= '9'; })) return QR_MODE_NUM;
  if (all(IsQrAlphanumeric)) return QR_MODE_AN;
  return QR_MODE_8;
}

base::Error QrencodeError(int err) {
  // libqrencode sets ERANGE when the data fits no version; strerror would word that as a numeric
  // range error.
  return base::Error(err == ERANGE ? "input data is too large" : std::strerror(err));
}

base::Result<std::vector<uint8_t>> DrawJpeg(const QrSymbol& symbol) {
  BX_TRY(utils::InitVips());
  // A version-1 symbol has 21 modules a side, which gives 21 * 20 + 2 * 40 = 500 pixels.
  const int side = symbol.width * kQrModulePixels + 2 * kQrMarginPixels;
  // Starting all white finishes the margin and the light modules, so the loops paint only dark
  // ones.
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side, 0xff);
  for (int y = 0; y < symbol.width; ++y) {
    for (int x = 0; x < symbol.width; ++x) {
      if (!symbol.dark[static_cast<size_t>(y) * symbol.width + x]) continue;
      for (int py = 0; py < kQrModulePixels; ++py) {
        // First pixel of line py of the module: for x = 1, y = 0, py = 0 that is row 40, column
        // 60.
        uint8_t* row = pixels.data() +
                       static_cast<size_t>(kQrMarginPixels + y * kQrModulePixels + py) * side +
                       kQrMarginPixels + x * kQrModulePixels;
        std::fill_n(row, kQrModulePixels, 0x00);
      }
    }
  }
  try {
    // The pixels outlive the image, which only points at them while it is encoded.
    const vips::VImage image = vips::VImage::new_from_memory(pixels.data(), pixels.size(), side,
                                                             side, 1, VIPS_FORMAT_UCHAR);
    return face::EncodeJpeg(image, kQrJpegQuality);
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to make the image", e);
  }
}

}  // namespace

base::Result<QrSymbol> EncodeQrSymbol(std::string_view text) {
  // One segment in one mode: the library's own string encoder would split the text into
  // segments of mixed modes, which gives other (smaller) versions than readers of the
  // single-mode layout expect, and it refuses the empty text.
  std::unique_ptr<QRinput, decltype(&QRinput_free)> input(QRinput_new2(0, QR_ECLEVEL_Q),
                                                          QRinput_free);
  if (!input) return base::Errorf("could not generate QRCode: %w", QrencodeError(errno));
  // An empty text appends no segment, because the library refuses one of length zero.
  if (!text.empty() &&
      QRinput_append(input.get(), NarrowestMode(text), static_cast<int>(text.size()),
                     reinterpret_cast<const unsigned char*>(text.data())) != 0) {
    return base::Errorf("could not generate QRCode: %w", QrencodeError(errno));
  }
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeInput(input.get()),
                                                       QRcode_free);
  if (!code) return base::Errorf("could not generate QRCode: %w", QrencodeError(errno));
  QrSymbol symbol{.version = code->version, .width = code->width, .dark = {}};
  const size_t modules = static_cast<size_t>(code->width) * code->width;
  symbol.dark.reserve(modules);
  // Bit 0 of each byte is the module's colour; the other bits describe its role.
  for (size_t i = 0; i < modules; ++i) symbol.dark.push_back((code->data[i] & 1) != 0);
  return symbol;
}

base::Result<std::vector<uint8_t>> GenerateQrCode(const base::Logger& logger,
                                                  std::string_view text) {
  return utils::MeasureDurationV(
      logger, "GenerateQrCode", [&]() -> base::Result<std::vector<uint8_t>> {
        // BX_TRY leaves the lambda with the encoder's own message, so only drawing and compression
        // failures get the prefix below.
        auto jpeg = DrawJpeg(BX_TRY(EncodeQrSymbol(text)));
        if (!jpeg) {
          return base::Errorf("failed to write QR code to buffer: %w", jpeg.error());
        }
        return jpeg;
      });
}

}  // namespace brendolax::app
