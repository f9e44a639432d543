// Runs the calling thread on one processor for one scope, as a container or taskset would
// hold a process, so that a test sees what sizes itself by the usable processors.
#pragma once

#include <sched.h>

namespace brendolax::base::testing {

class OneProcessor {
 public:
  OneProcessor();
  ~OneProcessor();  // gives the thread back its processors
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

  // The processors the thread had before; the test means nothing when that was one.
  int before() const { return CPU_COUNT(&before_); }

 private:
  cpu_set_t before_;
};

}  // namespace brendolax::base::testing
