/*
 * Turns a text into a QR symbol with libqrencode and draws that symbol into a grey image which
 * libvips encodes as JPEG. GenerateQrCode times the whole run and hands the text to Encode and the
 * symbol to Render, putting its own prefix before the error of either. The C objects of both
 * libraries sit in owners that call the matching free function, so early returns release them too.
 */
#include "core/library/qr_code.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/base/format.h"
#include "core/utils/timing.h"
#include "core/utils/vips_init.h"

namespace brendolax::library {
namespace {

constexpr int kModulePixels = 20;
constexpr int kBorderPixels = 40;
constexpr int kJpegQuality = 75;

// The one mode that holds every character: digits, the alphanumeric set, else
// bytes.
QRencodeMode ModeOf(std::string_view text) {
  const auto *data = reinterpret_cast<const unsigned char *>(text.data());
  const int size = static_cast<int>(text.size());
  // Digits are tried first because they also pass the alphanumeric check but pack tighter: three
  // digits take 10 bits, two alphanumeric characters 11. An empty text skips both checks and ends
  // in byte mode.
  if (!text.empty() && QRinput_check(QR_MODE_NUM, size, data) == 0)
    return QR_MODE_NUM;
  if (!text.empty() && QRinput_check(QR_MODE_AN, size, data) == 0)
    return QR_MODE_AN;
  return QR_MODE_8;
}

base::Result<std::unique_ptr<QRcode, decltype(&QRcode_free)>>
Encode(std::string_view text) {
  using Input = std::unique_ptr<QRinput, decltype(&QRinput_free)>;
  // Version 0 lets the library choose the smallest symbol that holds the text.
  Input input(QRinput_new2(0, QR_ECLEVEL_Q), QRinput_free);
  // Cleared so that an older error is not reported for this call; EINVAL stands in when the
  // library sets none.
  errno = 0;
  if (!input ||
      QRinput_append(input.get(), ModeOf(text), static_cast<int>(text.size()),
                     reinterpret_cast<const unsigned char *>(text.data())) !=
          0) {
    return base::Error(std::strerror(errno ? errno : EINVAL));
  }
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeInput(input.get()), QRcode_free);
  // The encoder sets ERANGE when even the largest symbol cannot hold the input.
  if (!code)
    return base::Error(errno == ERANGE ? "content too long"
                                       : std::strerror(errno));
  return code;
}

base::Result<std::vector<uint8_t>> Render(const QRcode &code) {
  BX_TRY(utils::InitVips());
  // A symbol of 21 modules gives 21 * 20 + 2 * 40 = 500 pixels a side.
  const int side = code.width * kModulePixels + 2 * kBorderPixels;
  // One byte per pixel, all white at first, so only dark modules need drawing and the border is
  // done already.
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side, 0xff);
  for (int y = 0; y < code.width; ++y) {
    for (int x = 0; x < code.width; ++x) {
      // The lowest bit of a module marks it dark.
      if (!(code.data[y * code.width + x] & 1))
        continue;
      // Blackens a square of 20 by 20 pixels. Module (0, 0) covers pixels 40 to 59 in both
      // directions, module (1, 0) starts at column 60.
      for (int dy = 0; dy < kModulePixels; ++dy) {
        uint8_t *row =
            pixels.data() +
            static_cast<size_t>(kBorderPixels + y * kModulePixels + dy) * side;
        std::memset(row + kBorderPixels + x * kModulePixels, 0, kModulePixels);
      }
    }
  }
  try {
    // libvips uses the pixels in place without copying them, so the vector has to live until the
    // image is written.
    const vips::VImage image = vips::VImage::new_from_memory(
        pixels.data(), pixels.size(), side, side, 1, VIPS_FORMAT_UCHAR);
    void *buffer = nullptr;
    size_t size = 0;
    image.write_to_buffer(".jpg", &buffer, &size,
                          vips::VImage::option()->set("Q", kJpegQuality));
    // The buffer comes from GLib's allocator. It gets its owner before the copy below, which may
    // throw.
    std::unique_ptr<void, decltype(&g_free)> owned(buffer, g_free);
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    return std::vector<uint8_t>(bytes, bytes + size);
  } catch (const vips::VError &e) {
    return utils::VipsError("failed to encode the JPEG", e);
  }
}

} // namespace

base::Result<std::vector<uint8_t>> GenerateQrCode(const base::Logger &logger,
                                                  std::string_view text) {
  return utils::MeasureDurationV(
      logger, "GenerateQrCode", [&]() -> base::Result<std::vector<uint8_t>> {
        auto code = Encode(text);
        if (!code) {
          return base::Errorf("could not generate QRCode: %w", code.error());
        }
        auto jpeg = Render(**code);
        if (!jpeg) {
          return base::Errorf("failed to write QR code to buffer: %w",
                              jpeg.error());
        }
        return jpeg;
      });
}

} // namespace brendolax::library
