/*
 * Pins the calling thread to the lowest-numbered processor it may use, and restores the saved set
 * at destruction. Both calls pass 0, meaning the calling thread, so the object must be destroyed
 * on the thread that made it.
 */
#include "core/base/testing/one_processor.h"

#include <gtest/gtest.h>

namespace brendolax::base::testing {

OneProcessor::OneProcessor() {
  CPU_ZERO(&before_);
  if (sched_getaffinity(0, sizeof(before_), &before_) != 0) {
    ADD_FAILURE() << "cannot read the thread's processors";
    return;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &before_)) continue;
    CPU_SET(cpu, &one);
    break;
  }
  if (sched_setaffinity(0, sizeof(one), &one) != 0) ADD_FAILURE() << "cannot pin the thread";
}

OneProcessor::~OneProcessor() { (void)sched_setaffinity(0, sizeof(before_), &before_); }

}  // namespace brendolax::base::testing
