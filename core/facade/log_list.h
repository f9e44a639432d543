// The log's lines as the facade's log read gives them, newest first. They are
// read from the file as a shell walks them, so that memory stays bounded
// whatever the log's size; the list sees the file as it was when it was made.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "core/facade/list_records.h"
#include "core/logging/log_view.h"

namespace brendolax::facade {

class LogList {
 public:
  LogList() = default;
  explicit LogList(logging::LogView view);

  int64_t Size() const;
  // Valid until the next Get on this list or one of its copies; null outside
  // the range, negative indexes included, and for a line the file no longer
  // holds.
  const LogMessage *Get(int64_t index) const;

 private:
  struct State {
    explicit State(logging::LogView v) : view(std::move(v)) {}
    std::mutex mu;
    logging::LogView view;
    LogMessage current;
  };
  std::shared_ptr<State> state_;
};

}  // namespace brendolax::facade
