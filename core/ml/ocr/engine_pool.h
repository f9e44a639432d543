// Loaded text-recognition engines waiting for their next task. Loading the languages
// takes about half a second, far longer than reading a photo without text, so an
// engine that finished a task serves the next one instead of being dropped. Each task
// has an engine to itself while it runs; tasks running at once never share one.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "core/base/error.h"
#include "core/ml/ocr/text_engine.h"

namespace brendolax::ml {

class EnginePool {
 public:
  // Keeps at most `max_idle` engines between tasks.
  explicit EnginePool(size_t max_idle) : max_idle_(max_idle) {}

  // An engine given back earlier, else a new one (loaded on the calling thread).
  base::Result<std::unique_ptr<TextEngine>> Take();
  // Keeps the engine for a later Take, or drops it when enough are kept already.
  void Give(std::unique_ptr<TextEngine> engine);

 private:
  const size_t max_idle_;
  std::mutex mu_;  // guards idle_
  std::vector<std::unique_ptr<TextEngine>> idle_;
};

}  // namespace brendolax::ml
