// Images of text for the tests and benchmarks of text recognition, rendered by libvips.
#pragma once

#include <string>

#include "core/base/error.h"

namespace brendolax::ml::testing {

struct TextPage {
  // Lines are separated by "\n"; an empty text gives a blank page.
  std::string text;
  // The width the text is wrapped to, in pixels; the page adds a white margin.
  int width = 1000;
  // The page's height with its margins; 0 fits the text, a smaller one cuts it.
  int height = 0;
  int dpi = 200;
};

// Writes the page, black on white, as a PNG (or a JPEG when the path ends in ".jpg").
base::Result<> WriteTextPage(const std::string& path, const TextPage& page);

// A photo of `width` × `height` with the grain of a camera's sensor over soft gradients and
// blurred shapes, and a light sign that carries `caption` in dark letters, as a JPEG.
base::Result<> WritePhotoWithSign(const std::string& path, const std::string& caption, int width,
                                  int height);

// `lines` lines of running English and German text.
std::string PageText(int lines);

}  // namespace brendolax::ml::testing
