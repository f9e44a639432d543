// Text recognition on the desktop: the platform's OcrRunner over tesseract with the
// English and German languages. Every recognised line of an image, in reading order,
// joined by "|||".
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/platform/host_interfaces.h"

namespace brendolax::ml {

class EnginePool;

// "not available": this machine has no text recognition (the start-up ignores it).
const base::Error& ErrOcrNotAvailable();

class DesktopOcrRunner final : public platform::OcrRunner {
 public:
  explicit DesktopOcrRunner(base::Logger logger) : logger_(std::move(logger)) {}

  // Never fails: the task does the work when started. Its result is the text, empty
  // when the image has none; an unreadable file, an image that does not decode and a
  // recognition that fails are errors of the task. Cancelling the task stops the
  // recognition at the next word. Tasks may run at once on different threads, each
  // with an engine of its own.
  base::Result<platform::AsyncTaskPtr> RunOcr(const std::string& path) override;

 private:
  // The engines, made by the first recognition: they are the media module's, which a program
  // that recognises nothing never loads.
  std::shared_ptr<EnginePool> Engines();

  std::mutex mu_;                        // guards engines_
  std::shared_ptr<EnginePool> engines_;  // shared with the tasks, which may outlive us
  base::Logger logger_;
};

// A runner when both languages are installed, else ErrOcrNotAvailable. Engines load as
// tasks need them (a task whose engine cannot load fails).
base::Result<std::unique_ptr<platform::OcrRunner>> NewDesktopOcrRunner(
    base::Logger logger = base::DefaultLogger());

}  // namespace brendolax::ml
