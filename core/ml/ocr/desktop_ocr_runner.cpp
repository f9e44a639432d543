#include "core/ml/ocr/desktop_ocr_runner.h"

#include "core/ml/ocr/engine_pool.h"
#include "core/utils/async_task.h"
#include "core/utils/system_info.h"

namespace brendolax::ml {

namespace {

constexpr std::string_view kLineSeparator = "|||";

// Gives the engine back to the pool on every way out of a task.
class Lease {
 public:
  Lease(EnginePool& pool, std::unique_ptr<TextEngine> engine)
      : pool_(pool), engine_(std::move(engine)) {}
  ~Lease() { pool_.Give(std::move(engine_)); }
  TextEngine& operator*() const { return *engine_; }

 private:
  EnginePool& pool_;
  std::unique_ptr<TextEngine> engine_;
};

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += kLineSeparator;
    out += line;
  }
  return out;
}

}  // namespace

const base::Error& ErrOcrNotAvailable() {
  static const base::Error error("not available");
  return error;
}

base::Result<platform::AsyncTaskPtr> DesktopOcrRunner::RunOcr(const std::string& path) {
  return utils::NewDefaultAsyncTask([engines = engines_, logger = logger_,
                                     path](const base::Context& ctx) -> base::Result<std::string> {
    // Cancellation is left to the engine, which looks at the context as it reads.
    const GreyImage image = BX_TRY(ReadGreyImage(path, logger));
    const Lease engine(*engines, BX_TRY(engines->Take()));
    return Join(BX_TRY((*engine).RecognizeLines(ctx, image)));
  });
}

base::Result<std::unique_ptr<platform::OcrRunner>> NewDesktopOcrRunner(base::Logger logger) {
  // Loading the languages takes about half a second: the first task loads an engine, and
  // a program that recognises nothing never does.
  if (!TextEngine::LanguagesInstalled()) return ErrOcrNotAvailable();
  // Enough idle engines for a pass that recognises on every core.
  auto engines = std::make_shared<EnginePool>(utils::UsableProcessors());
  return std::make_unique<DesktopOcrRunner>(std::move(engines), std::move(logger));
}

}  // namespace brendolax::ml
