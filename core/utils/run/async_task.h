// Long platform operations (text recognition, media tools, model runs) as tasks that a
// caller starts, reads and can cancel, and the wrapper that runs a task under the
// caller's context.
//
// A task is started on one thread and cancelled from another. `AsyncTaskWrapper::Run`
// starts it on a thread of its own and returns only after that thread has ended, so no
// task outlives the call; a cancelled caller gets its context's error whatever the task
// did meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"

namespace brendolax::utils {

// A task whose completed start leaves a value of type T.
template <class T>
class AsyncTaskOf {
 public:
  virtual ~AsyncTaskOf() = default;
  // Asks the running task to stop and returns at once.
  virtual void CancelTask() = 0;
  // The value of the last completed start.
  virtual T Result() const = 0;
  // Runs the task to its end on the calling thread.
  virtual base::Result<> StartTask() = 0;
};

using AsyncTask = AsyncTaskOf<std::string>;
using AsyncDataTask = AsyncTaskOf<std::vector<uint8_t>>;

// A task made from a work function. Its context derives from the background context,
// never from a caller's, and ends only through CancelTask; once cancelled it stays
// cancelled, so a later start runs the work with a context that is already done.
template <class T>
class DefaultAsyncTaskOf final : public AsyncTaskOf<T> {
 public:
  using Work = std::function<base::Result<T>(const base::Context&)>;

  explicit DefaultAsyncTaskOf(Work f);

  // Safe from any thread, while a start runs, and more than once.
  void CancelTask() override { cancel_(); }
  T Result() const override;
  // Keeps what the work returned; a failed run leaves the empty value, and a run that
  // stops the program by throwing leaves the previous value.
  base::Result<> StartTask() override;

 private:
  base::Context ctx_;
  base::CancelFunc cancel_;
  Work f_;
  mutable std::mutex mu_;  // guards res_: read by the caller, written by the task thread
  T res_{};
};

extern template class DefaultAsyncTaskOf<std::string>;
extern template class DefaultAsyncTaskOf<std::vector<uint8_t>>;

using DefaultAsyncTask = DefaultAsyncTaskOf<std::string>;
using DefaultAsyncDataTask = DefaultAsyncTaskOf<std::vector<uint8_t>>;

std::unique_ptr<DefaultAsyncTask> NewDefaultAsyncTask(DefaultAsyncTask::Work f);
std::unique_ptr<DefaultAsyncDataTask> NewDefaultAsyncDataTask(DefaultAsyncDataTask::Work f);

// Runs a task under the caller's context.
struct AsyncTaskWrapper {
  base::Context ctx;
  AsyncTask& task;

  // Starts the task on a new thread and waits for it or for the end of `ctx`, whichever
  // comes first. The task's own error is returned unchanged; when `ctx` ends first the
  // task is cancelled, waited for, and `ctx`'s error is returned. A task that throws
  // gives an error saying that it stopped. The result is read from the task itself.
  base::Result<> Run() const;
};

AsyncTaskWrapper NewAsyncTaskWrapper(base::Context ctx, AsyncTask& task);

}  // namespace brendolax::utils
