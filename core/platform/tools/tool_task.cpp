/*
 * Runs work under a context that the task owns, and wraps tasks to add a step after the run.
 * ToolTask stores the outcome under its mutex for other threads to read. The wrappers pass cancel
 * and result on to the inner task; one then lets go of a resource, the other commits output files.
 */
#include "core/platform/tools/tool_task.h"

namespace brendolax::platform {

namespace {

class HoldingTask final : public utils::AsyncTask {
 public:
  HoldingTask(std::unique_ptr<utils::AsyncTask> task, std::shared_ptr<const void> hold)
      : task_(std::move(task)), hold_(std::move(hold)) {}

  void CancelTask() override { task_->CancelTask(); }
  std::string Result() const override { return task_->Result(); }
  base::Result<> StartTask() override {
    base::Result<> r = task_->StartTask();
    // The hold goes after a failed run too, so a second start would run without it.
    hold_.reset();
    return r;
  }

 private:
  std::unique_ptr<utils::AsyncTask> task_;
  std::shared_ptr<const void> hold_;
};

class CommittingTask final : public utils::AsyncTask {
 public:
  CommittingTask(std::unique_ptr<utils::AsyncTask> task, std::shared_ptr<ToolOutputs> outputs)
      : task_(std::move(task)), outputs_(std::move(outputs)) {}

  void CancelTask() override { task_->CancelTask(); }
  std::string Result() const override { return task_->Result(); }
  base::Result<> StartTask() override {
    base::Result<> r = task_->StartTask();
    // A failed commit becomes the task's error, although the tool itself succeeded. After the
    // first run `outputs_` is null and nothing is committed again.
    if (r && outputs_) r = outputs_->Commit();
    outputs_.reset();
    return r;
  }

 private:
  std::unique_ptr<utils::AsyncTask> task_;
  std::shared_ptr<ToolOutputs> outputs_;
};

}  // namespace

ToolTask::ToolTask(Work work) : work_(std::move(work)) {
  // The context exists before any start, so an earlier CancelTask is already visible to the work.
  base::CancellableContext c = base::WithCancel(base::Context::Background());
  ctx_ = std::move(c.ctx);
  cancel_ = std::move(c.cancel);
}

std::string ToolTask::Result() const {
  std::lock_guard lock(mu_);
  return result_;
}

std::string ToolTask::StandardOutput() const {
  std::lock_guard lock(mu_);
  return standard_output_;
}

base::Result<> ToolTask::StartTask() {
  // The work runs without the lock, so Result() does not wait for the tool and returns the
  // previous text meanwhile.
  Outcome outcome = work_(ctx_);
  std::lock_guard lock(mu_);
  result_ = std::move(outcome.result);
  standard_output_ = std::move(outcome.standard_output);
  return std::move(outcome.error);
}

std::unique_ptr<utils::AsyncTask> CommitWhenRun(std::unique_ptr<utils::AsyncTask> task,
                                                std::shared_ptr<ToolOutputs> outputs) {
  return std::make_unique<CommittingTask>(std::move(task), std::move(outputs));
}

std::unique_ptr<utils::AsyncTask> HoldUntilRun(std::unique_ptr<utils::AsyncTask> task,
                                               std::shared_ptr<const void> hold) {
  // A plain input file has no copy to hold, so the task goes back unwrapped.
  if (!hold) return task;
  return std::make_unique<HoldingTask>(std::move(task), std::move(hold));
}

}  // namespace brendolax::platform
