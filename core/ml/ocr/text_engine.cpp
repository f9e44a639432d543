#include "core/ml/ocr/text_engine.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <mutex>
#include <string_view>

#include "core/base/format.h"
#include "core/base/log.h"
#include "core/base/scope_exit.h"
#include "core/platform/tools/output_text.h"

namespace brendolax::ml {

namespace {

// A message of the image library under the engine ("Warning in pixScaleSmooth: …"),
// which it would write to standard error: the terminal shows none of a library's own
// chatter, and whoever wants it finds it in the debug log.
void LogImageLibraryMessage(const char* text) {
  base::DefaultLogger().Debug("text recognition library message", "text",
                              platform::TrimSpace(text));
}

// The engine and its image library write their diagnostics to standard error; both are
// global settings, set once before the first engine loads.
void SilenceEngineMessages(tesseract::TessBaseAPI& api) {
  static std::once_flag once;
  std::call_once(once, [&] {
    api.SetVariable("debug_file", "/dev/null");
    leptSetStderrHandler(LogImageLibraryMessage);
  });
}

// The engine parallelises parts of a recognition with OpenMP, which on a machine that
// already runs one engine per core only adds threads that spin against each other. The
// runtime reads OMP_THREAD_LIMIT once, when it loads with the program, so the limit is
// set here instead, for the recognising thread: no OpenMP region it enters forks.
void KeepOpenMpOnThisThread() { omp_set_max_active_levels(0); }

bool Cancelled(void* ctx, int /*words*/) { return static_cast<const base::Context*>(ctx)->Done(); }

}  // namespace

TextEngine::TextEngine(std::unique_ptr<tesseract::TessBaseAPI> api) : api_(std::move(api)) {}

TextEngine::~TextEngine() = default;

base::Result<std::unique_ptr<TextEngine>> TextEngine::New() {
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  SilenceEngineMessages(*api);
  // The LSTM engine alone: it learns nothing from earlier pages, so an engine that
  // served other images gives the same result as a fresh one.
  if (api->Init(nullptr, kOcrLanguages, tesseract::OEM_LSTM_ONLY) != 0) {
    return base::Errorf("failed to load the text-recognition languages %s", kOcrLanguages);
  }
  // The page's layout is analysed, as the engine's own program does, instead of the
  // library's default of reading the whole image as one block of text: a photo is mostly
  // not text, and as one block its grain and shapes are read as lines of letters, at
  // several times the cost.
  api->SetPageSegMode(tesseract::PSM_AUTO);
  return std::unique_ptr<TextEngine>(new TextEngine(std::move(api)));
}

base::Result<std::vector<std::string>> TextEngine::RecognizeLines(const base::Context& ctx,
                                                                  const GreyImage& image) {
  KeepOpenMpOnThisThread();
  // Whatever happens, the page is released and the loaded languages stay.
  const base::ScopeExit clear([this] { api_->Clear(); });
  api_->SetImage(image.pixels.get(), image.width, image.height, 1, image.width);
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = Cancelled;
  monitor.cancel_this = const_cast<base::Context*>(&ctx);
  const int status = api_->Recognize(&monitor);
  if (status != 0) {
    // The engine stops early only when told to; a recognition that ran to its end
    // keeps its text however late the cancellation came.
    if (std::optional<base::Error> ended = ctx.Err()) return *ended;
    return base::Error("text recognition failed");
  }

  std::vector<std::string> lines;
  const std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  if (!it) return base::Error("text recognition gave no result");
  do {
    const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
    if (!text) continue;
    const std::string_view line = platform::TrimSpace(text.get());
    if (!line.empty()) lines.emplace_back(line);
  } while (it->Next(tesseract::RIL_TEXTLINE));
  return lines;
}

}  // namespace brendolax::ml
