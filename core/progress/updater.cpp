#include "core/progress/updater.h"

namespace brendolax::progress {

std::shared_ptr<Updater> NilUpdater::Sub(double) { return NewNilTracker(); }

std::shared_ptr<Updater> NewNilTracker() { return std::make_shared<NilUpdater>(); }

}  // namespace brendolax::progress
