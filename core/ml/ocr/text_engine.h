// One text-recognition engine (tesseract) with English and German loaded. An engine is
// not safe for concurrent use: it serves one recognition at a time, on one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/ml/ocr/page_image.h"

namespace tesseract {
class TessBaseAPI;
}

namespace brendolax::ml {

// The languages every engine loads.
inline constexpr const char* kOcrLanguages = "eng+deu";

class TextEngine {
 public:
  // Fails when the engine or one of its languages cannot be loaded. The engine's own
  // messages are discarded, and those of its image library go to the debug log.
  static base::Result<std::unique_ptr<TextEngine>> New();
  // Whether the data of every language is installed where the engine looks for it
  // (TESSDATA_PREFIX, else the system's folder): a check without loading them.
  static bool LanguagesInstalled();
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // The lines of text in the image, in the engine's reading order, trimmed, empty ones
  // dropped. The engine looks at `ctx` word by word and, once it has ended, stops with
  // its error; a recognition that fails otherwise is an error too, never an empty
  // result. Runs on the calling thread alone.
  base::Result<std::vector<std::string>> RecognizeLines(const base::Context& ctx,
                                                        const GreyImage& image);

 private:
  explicit TextEngine(std::unique_ptr<tesseract::TessBaseAPI> api);
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace brendolax::ml
