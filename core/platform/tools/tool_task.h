// Tool runs as platform tasks: nothing runs until StartTask, CancelTask from any thread
// kills a running tool, and the result keeps the tool's output also after a failure.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/platform/tools/tool_outputs.h"
#include "core/utils/run/async_task.h"

namespace brendolax::platform {

class ToolTask final : public utils::AsyncTask {
 public:
  struct Outcome {
    std::string result;
    base::Result<> error;
    // A tool's standard output alone, for callers that decode a report from it and must
    // not see the tool's messages; empty for work that runs no tool.
    std::string standard_output;
  };
  // Runs under the task's own context, which only CancelTask ends.
  using Work = std::function<Outcome(const base::Context&)>;

  explicit ToolTask(Work work);

  void CancelTask() override { cancel_(); }
  std::string Result() const override;
  base::Result<> StartTask() override;
  // The standard output of the last completed start.
  std::string StandardOutput() const;

 private:
  base::Context ctx_;
  base::CancelFunc cancel_;
  Work work_;
  // Guards result_ and standard_output_: set by the running thread, read by others.
  mutable std::mutex mu_;
  std::string result_;
  std::string standard_output_;
};

// A task that keeps `hold` until its first run has ended, or until it goes unstarted:
// the extracted copy that a tool reads lives exactly as long as it is needed.
std::unique_ptr<utils::AsyncTask> HoldUntilRun(std::unique_ptr<utils::AsyncTask> task,
                                               std::shared_ptr<const void> hold);

// A task whose first successful run commits the outputs its tool wrote aside; a failed
// run, or none, leaves them uncommitted, and so removed.
std::unique_ptr<utils::AsyncTask> CommitWhenRun(std::unique_ptr<utils::AsyncTask> task,
                                                std::shared_ptr<ToolOutputs> outputs);

}  // namespace brendolax::platform
