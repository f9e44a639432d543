#include "core/progress/updater.h"

namespace brendolax::progress {

std::shared_ptr<Updater> NilUpdater::Sub(double) { return NewNilTracker(); }

std::shared_ptr<Updater> NewNilTracker() { return std::make_shared<NilUpdater>(); }

Updater& NoProgress() {
  static auto* nil = new NilUpdater();  // never destroyed: callers may report at exit
  return *nil;
}

}  // namespace brendolax::progress
