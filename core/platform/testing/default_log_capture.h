// The process-wide default logger pointed at a capture while the fixture lives, for
// code that logs there (tool runs, probes of content identifiers).
#pragma once

#include "core/base/log.h"
#include "core/base/testing/log_capture.h"

namespace brendolax::platform::testing {

class DefaultLogCapture {
 public:
  DefaultLogCapture() : previous_(base::DefaultLogger()) {
    base::SetDefaultLogger(capture_.logger());
  }
  ~DefaultLogCapture() { base::SetDefaultLogger(previous_); }
  DefaultLogCapture(const DefaultLogCapture&) = delete;
  DefaultLogCapture& operator=(const DefaultLogCapture&) = delete;

  const base::LogCapture& capture() const { return capture_; }

 private:
  base::LogCapture capture_;
  base::Logger previous_;
};

}  // namespace brendolax::platform::testing
