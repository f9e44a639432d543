/*
 * Checks the picture GenerateQrCode makes by decoding it and probing single pixels, and checks the
 * longest text that still fits against one byte more.
 */
#include "core/library/qr_code.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/base/testing/log_capture.h"
#include "core/utils/vips_init.h"

namespace brendolax::library {
namespace {

using ::testing::StartsWith;

TEST(QrCodeTest, AShortTextIsAWhiteBorderedSymbolOf21Modules) {
  base::LogCapture log;
  auto jpeg = GenerateQrCode(log.logger(), "hello world");
  ASSERT_TRUE(jpeg) << jpeg.error().Message();
  ASSERT_TRUE(utils::InitVips());
  const vips::VImage image =
      vips::VImage::new_from_buffer(jpeg->data(), jpeg->size(), "");
  // Version 1 has 21 modules: 21 * 20 + 2 * 40 = 500.
  EXPECT_EQ(image.width(), 500);
  EXPECT_EQ(image.height(), 500);
  // JPEG blurs edges a little: compare with a margin, inside the modules.
  for (auto [x, y] :
       {std::pair{0, 0}, {499, 0}, {0, 499}, {499, 499}, {20, 250}}) {
    // All five points lie in the border, which is 40 pixels wide.
    EXPECT_GT(image.getpoint(x, y)[0], 200) << x << "," << y;
  }
  // The finder pattern's outer ring at the symbol's top-left corner.
  EXPECT_LT(image.getpoint(50, 50)[0], 60);
  // Pixel 70 falls into module (70 - 40) / 20 = 1, the light ring inside the dark one.
  EXPECT_GT(image.getpoint(70, 70)[0], 200);
}

TEST(QrCodeTest, ATextNoSymbolHoldsFails) {
  base::LogCapture log;
  // The byte 1 is neither a digit nor in the alphanumeric set, which forces byte mode, where the
  // limit is 1663.
  auto fits = GenerateQrCode(log.logger(), std::string(1663, '\x01'));
  EXPECT_TRUE(fits);
  auto too_long = GenerateQrCode(log.logger(), std::string(1664, '\x01'));
  ASSERT_FALSE(too_long);
  EXPECT_THAT(too_long.error().Message(),
              StartsWith("could not generate QRCode: "));
}

} // namespace
} // namespace brendolax::library
