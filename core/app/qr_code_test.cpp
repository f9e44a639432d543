/*
 * Checks the QR codes by reading them back. Decode opens the JPEG with libvips for its size and
 * corners, then hands the same bytes to the zbarimg program for the text. The tests cover the
 * choice of mode, the empty text and the capacity limit.
 */
#include "core/app/qr_code.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/exec/cmd.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::app {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// What one image shows once decoded; text stays empty when zbarimg gives no output to read.
struct Decoded {
  int side = 0;
  std::string text;  // the bytes a reader scans, without guessing their character set
  bool corners_white = false;
};

Decoded Decode(const std::vector<uint8_t>& jpeg) {
  EXPECT_TRUE(utils::InitVips());
  const vips::VImage image = vips::VImage::new_from_buffer(jpeg.data(), jpeg.size(), "");
  EXPECT_EQ(image.width(), image.height());
  Decoded d{.side = image.width()};
  const int last = image.width() - 1;
  d.corners_white = true;
  for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
    // JPEG is lossy, so white is accepted from 251 up instead of exactly 255.
    d.corners_white = d.corners_white && image.getpoint(x, y)[0] > 250;
  }
  base::testing::TempFolder dir;
  const std::string path = dir.Write("code.jpg", std::string(jpeg.begin(), jpeg.end()));
  exec::Cmd zbar("zbarimg", {"zbarimg", "--quiet", "--raw", "-Sbinary", path});
  auto out = zbar.Output();
  // zbarimg ends its output with a newline that is not part of the code. Cutting at the last one
  // keeps newlines inside the text.
  if (out) d.text = out->substr(0, out->rfind('\n'));
  return d;
}

// The sizes show the mode: 20 digits fit version 1 only as numbers, 16 capitals and
// signs only as alphanumerics; the same 16 characters with one small letter need
// version 2 as bytes.
TEST(QrCodeTest, NarrowestModeGivesSmallestVersionAndReadsBack) {
  struct Case {
    std::string text;
    int version;
  };
  // The last text is 23 bytes, as its ü takes two; version 2 holds only 20 bytes at level Q.
  const Case cases[] = {
      {"12345678901234567890", 1},
      {"HELLO WORLD 1234", 1},
      {"HELLO WORLd 1234", 2},
      {"https://x.de/s/Ab#pw=ü", 3},
  };
  base::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto symbol = EncodeQrSymbol(c.text);
    ASSERT_TRUE(symbol) << symbol.error().Message();
    EXPECT_EQ(symbol->version, c.version);
    auto jpeg = GenerateQrCode(log.logger(), c.text);
    ASSERT_TRUE(jpeg) << jpeg.error().Message();
    ASSERT_GE(jpeg->size(), 2u);
    // Every JPEG file starts with the bytes ff d8.
    EXPECT_EQ((*jpeg)[0], 0xff);
    EXPECT_EQ((*jpeg)[1], 0xd8);
    const Decoded d = Decode(*jpeg);
    // Version v has 4v + 17 modules a side: version 3 has 29, so the image is 20 * 29 + 80 = 660
    // pixels wide.
    EXPECT_EQ(d.side, 20 * (4 * c.version + 17) + 80);
    EXPECT_TRUE(d.corners_white);
    EXPECT_EQ(d.text, c.text);
  }
}

TEST(QrCodeTest, EmptyTextIsVersionOne) {
  base::LogCapture log;
  auto jpeg = GenerateQrCode(log.logger(), "");
  ASSERT_TRUE(jpeg) << jpeg.error().Message();
  EXPECT_EQ(Decode(*jpeg).side, 500);
}

TEST(QrCodeTest, TextBeyondVersionFortyFailsWithoutBytes) {
  base::LogCapture log;
  // Version 40 at level Q holds 1663 bytes.
  EXPECT_EQ(EncodeQrSymbol(std::string(1663, 'a'))->version, 40);
  // One byte over the limit must fail in the encoder, before anything is drawn.
  auto jpeg = GenerateQrCode(log.logger(), std::string(1664, 'a'));
  ASSERT_FALSE(jpeg);
  EXPECT_THAT(jpeg.error().Message(), StartsWith("could not generate QRCode: "));
  // The timer wraps the whole call, so a failed one is logged too.
  EXPECT_THAT(log.Text(), HasSubstr("GenerateQrCode"));
}

}  // namespace
}  // namespace brendolax::app
