#include "core/ml/ocr/desktop_ocr_runner.h"

#include "core/ml/ocr/recognize_text.h"
#include "core/ml/ocr/text_engine.h"
#include "core/utils/process/media_module.h"
#include "core/utils/process/system_info.h"
#include "core/utils/run/async_task.h"

namespace brendolax::ml {

const base::Error& ErrOcrNotAvailable() {
  static const base::Error error("not available");
  return error;
}

std::shared_ptr<EnginePool> DesktopOcrRunner::Engines() {
  std::lock_guard lock(mu_);
  // Enough idle engines for a pass that recognises on every core.
  if (!engines_) engines_ = BX_MEDIA(ml::NewEnginePool)(utils::UsableProcessors());
  return engines_;
}

base::Result<platform::AsyncTaskPtr> DesktopOcrRunner::RunOcr(const std::string& path) {
  return utils::NewDefaultAsyncTask([engines = Engines(), logger = logger_,
                                     path](const base::Context& ctx) -> base::Result<std::string> {
    return BX_MEDIA(ml::RecognizeText)(ctx, *engines, path, logger);
  });
}

base::Result<std::unique_ptr<platform::OcrRunner>> NewDesktopOcrRunner(base::Logger logger) {
  // Loading the languages takes about half a second: the first task loads an engine, and
  // a program that recognises nothing never does.
  if (!TextEngine::LanguagesInstalled()) return ErrOcrNotAvailable();
  return std::make_unique<DesktopOcrRunner>(std::move(logger));
}

}  // namespace brendolax::ml
