/*
 * Draws synthetic test images with libvips and writes them to disk. Both writers start libvips
 * first and turn the exceptions of its C++ binding into error results, so callers see a failed
 * step as a value.
 */
#include "core/ml/testing/text_page.h"

#include <algorithm>
#include <vector>
#include <vips/vips8>

#include "core/base/format.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::ml::testing {

namespace {

constexpr int kMargin = 40;

}  // namespace

base::Result<> WriteTextPage(const std::string& path, const TextPage& page) {
  BX_TRY(utils::InitVips());
  try {
    // Ink coverage of the text; no text leaves the page white.
    const vips::VImage ink =
        page.text.empty()
            ? vips::VImage::black(page.width, 1)
            : vips::VImage::text(
                  page.text.c_str(),
                  vips::VImage::option()->set("width", page.width)->set("dpi", page.dpi));
    // An empty text has ink one pixel high, so a fitted blank page is 1 + 2 * 40 = 81 pixels tall.
    const int height = page.height > 0 ? page.height : ink.height() + 2 * kMargin;
    // The rendered text is light on black, hence the inversion. Ink narrower than the page is
    // filled up with white, to 1080 pixels for a width of 1000.
    const vips::VImage paper =
        ink.invert().embed(kMargin, kMargin, page.width + 2 * kMargin, height,
                           vips::VImage::option()->set("extend", "white"));
    paper.write_to_file(path.c_str());
    return base::Ok();
  } catch (const vips::VError& e) {
    return utils::VipsError(base::Sprintf("failed to write %s", path), e);
  }
}

base::Result<> WritePhotoWithSign(const std::string& path, const std::string& caption, int width,
                                  int height) {
  BX_TRY(utils::InitVips());
  using vips::VImage;
  // Arithmetic leaves float pixels; the cast clips them to 0..255, and the copy only relabels the
  // image without converting colours.
  const auto srgb = [](const VImage& image) {
    return image.cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  };
  try {
    const VImage xyz = VImage::xyz(width, height);
    const VImage x = xyz[0], y = xyz[1];
    // Red runs from 90 to about 210 across the width, green from 100 to about 200 down the height,
    // and blue swings by 40 around 150.
    VImage photo = (x * (120.0 / width) + 90)
                       .bandjoin(y * (100.0 / height) + 100)
                       .bandjoin(((x + y) * (4.6 / width)).sin() * 40 + 150);
    for (int k = 0; k < 6; ++k) {
      const std::vector<double> colour = {40.0 + k * 30, 80.0 + k * 15, 60.0 + k * 20};
      // The shapes land in the same places on each run. Their corners stay below 3/4 of each side,
      // so a shape of 1/6 by 1/5 fits inside the photo.
      photo = photo.insert(VImage::black(width / 6, height / 5).new_from_image(colour),
                           (k * 613 + 679) % (width * 3 / 4), (k * 389 + 371) % (height * 3 / 4));
    }
    const VImage grain =
        VImage::gaussnoise(width, height, VImage::option()->set("sigma", 2.0)->set("mean", 0.0));
    // The blur comes before the grain, which it would otherwise smooth away.
    photo = srgb(photo.gaussblur(width / 800.0 + 0.5) + grain);
    const VImage text =
        srgb(VImage::text(caption.c_str(), VImage::option()->set("dpi", std::max(150, width / 8))));
    const int margin = text.height() / 2;
    const VImage sign = srgb(VImage::black(text.width() + 2 * margin, text.height() + 2 * margin)
                                 .new_from_image(std::vector<double>{235, 232, 220}));
    const VImage ink = srgb(text.new_from_image(std::vector<double>{20, 20, 30}));
    // The text mask serves as the ink's alpha. Flattening drops that band again, so that the sign
    // matches the photo's three bands for the insert.
    const VImage signed_photo =
        photo.insert(srgb(sign.composite2(ink.bandjoin(text), VIPS_BLEND_MODE_OVER,
                                          VImage::option()->set("x", margin)->set("y", margin))
                              .flatten()),
                     width / 12, height / 10);
    signed_photo.jpegsave(path.c_str(), VImage::option()->set("Q", 90));
    return base::Ok();
  } catch (const vips::VError& e) {
    return utils::VipsError(base::Sprintf("failed to write %s", path), e);
  }
}

std::string PageText(int lines) {
  static const char* kSentences[] = {
      "The quick brown fox jumps over the lazy dog near the old harbour.",
      "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich.",
      "Opening hours are from nine in the morning until six in the evening.",
      "Bitte beachten Sie die geänderten Öffnungszeiten während der Feiertage.",
  };
  std::string text;
  for (int i = 0; i < lines; ++i) {
    if (i) text += "\n";
    text += kSentences[i % 4];
  }
  return text;
}

}  // namespace brendolax::ml::testing
