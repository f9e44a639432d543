// The check for the language data, apart from the engine's code: it runs when the program
// starts, where none of the engine's libraries are loaded.
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "core/ml/ocr/text_engine.h"

namespace brendolax::ml {

namespace {

// Where the system's engine finds its language data when TESSDATA_PREFIX is not set.
constexpr const char* kSystemTessdata = "/usr/share/tesseract-ocr/5/tessdata";

}  // namespace

bool TextEngine::LanguagesInstalled() {
  const char* prefix = std::getenv("TESSDATA_PREFIX");
  const std::string folder = prefix && *prefix ? prefix : kSystemTessdata;
  std::string_view languages = kOcrLanguages;
  while (!languages.empty()) {
    const size_t plus = languages.find('+');
    const std::string_view language = languages.substr(0, plus);
    std::error_code error;
    const std::filesystem::path data =
        std::filesystem::path(folder) / (std::string(language) + ".traineddata");
    if (!std::filesystem::is_regular_file(data, error)) return false;
    languages.remove_prefix(plus == std::string_view::npos ? languages.size() : plus + 1);
  }
  return true;
}

}  // namespace brendolax::ml
