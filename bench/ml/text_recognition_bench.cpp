// Pages per second of text recognition on a page whose long side is 1920 pixels (the
// "1920le" rendition of a scanned letter): one task at a time, against one task per
// core, each with its own engine. The engines are loaded before the timing starts; a
// last case loads a fresh engine for every page, to show what keeping them saves.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/ml/ocr/desktop_ocr_runner.h"
#include "core/ml/ocr/text_engine.h"
#include "core/ml/testing/text_page.h"
#include "core/utils/process/system_info.h"

namespace brendolax::ml {
namespace {

constexpr int kPageWidth = 1358;  // with its margins; the page's long side is 1920
constexpr int kPageHeight = 1920;

const std::string& PagePath() {
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / "bx-ocr-bench-page.png").string();
    const testing::TextPage page{
        .text = testing::PageText(60), .width = kPageWidth - 80, .height = kPageHeight, .dpi = 150};
    if (!testing::WriteTextPage(p, page)) std::abort();
    return p;
  }();
  return path;
}

platform::OcrRunner& Runner() {
  static const std::unique_ptr<platform::OcrRunner> runner = NewDesktopOcrRunner().value();
  return *runner;
}

bool Recognise() {
  auto task = Runner().RunOcr(PagePath()).value();
  return task->StartTask() && !task->Result().empty();
}

void BM_RecognisePage(benchmark::State& state) {
  // Each thread's first page loads the engine it keeps using.
  if (!Recognise()) state.SkipWithError("no text recognised");
  for (auto _ : state) {
    if (!Recognise()) state.SkipWithError("no text recognised");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RecognisePageWithAFreshEngine(benchmark::State& state) {
  for (auto _ : state) {
    const GreyImage image = ReadGreyImage(PagePath(), base::DefaultLogger()).value();
    auto engine = TextEngine::New().value();
    if (!engine->RecognizeLines(base::Context(), image)) state.SkipWithError("recognition");
  }
  state.SetItemsProcessed(state.iterations());
}

const int kCores = utils::UsableProcessors();

BENCHMARK(BM_RecognisePage)
    ->Threads(1)
    ->Iterations(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecognisePage)
    ->Threads(kCores)
    ->Iterations(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecognisePageWithAFreshEngine)
    ->Iterations(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::ml
