#include "core/ml/testing/text_page.h"

#include <vips/vips8>

#include "core/base/format.h"
#include "core/utils/vips_init.h"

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
    const int height = page.height > 0 ? page.height : ink.height() + 2 * kMargin;
    const vips::VImage paper =
        ink.invert().embed(kMargin, kMargin, page.width + 2 * kMargin, height,
                           vips::VImage::option()->set("extend", "white"));
    paper.write_to_file(path.c_str());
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
