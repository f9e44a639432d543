/*
 * Hands out idle engines and takes them back, holding the lock only while the list changes and not
 * while an engine loads or unloads.
 */
#include "core/ml/ocr/engine_pool.h"

namespace brendolax::ml {

base::Result<std::unique_ptr<TextEngine>> EnginePool::Take() {
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      // The engine given back last goes out first.
      std::unique_ptr<TextEngine> engine = std::move(idle_.back());
      idle_.pop_back();
      return engine;
    }
  }
  return TextEngine::New();
}

void EnginePool::Give(std::unique_ptr<TextEngine> engine) {
  std::unique_lock lock(mu_);
  if (idle_.size() < max_idle_) {
    idle_.push_back(std::move(engine));
    return;
  }
  lock.unlock();
  engine.reset();  // unloaded outside the lock
}

}  // namespace brendolax::ml
