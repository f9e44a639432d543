// How a long operation of the core (a maintenance task, a bulk download) reports its
// progress: the number of steps, the steps done and a line of text.
#pragma once

#include <cstdint>
#include <string>

namespace brendolax::app {

class AsyncTaskObserver {
 public:
  virtual ~AsyncTaskObserver() = default;
  virtual void SetFinished(int64_t count) = 0;
  virtual void SetMessage(const std::string& text) = 0;
  virtual void SetTotal(int64_t count) = 0;
};

}  // namespace brendolax::app
