#include "core/utils/run/async_task.h"

#include <atomic>
#include <optional>
#include <thread>

#include "core/utils/run/recover.h"

namespace brendolax::utils {

template <class T>
DefaultAsyncTaskOf<T>::DefaultAsyncTaskOf(Work f) : f_(std::move(f)) {
  base::CancellableContext c = base::WithCancel(base::Context::Background());
  ctx_ = std::move(c.ctx);
  cancel_ = std::move(c.cancel);
}

template <class T>
T DefaultAsyncTaskOf<T>::Result() const {
  std::lock_guard lock(mu_);
  return res_;
}

template <class T>
base::Result<> DefaultAsyncTaskOf<T>::StartTask() {
  base::Result<T> r = f_(ctx_);
  std::lock_guard lock(mu_);
  if (!r) {
    res_ = T{};
    return std::move(r).error();
  }
  res_ = std::move(r).value();
  return base::Ok();
}

template class DefaultAsyncTaskOf<std::string>;
template class DefaultAsyncTaskOf<std::vector<uint8_t>>;

std::unique_ptr<DefaultAsyncTask> NewDefaultAsyncTask(DefaultAsyncTask::Work f) {
  return std::make_unique<DefaultAsyncTask>(std::move(f));
}

std::unique_ptr<DefaultAsyncDataTask> NewDefaultAsyncDataTask(DefaultAsyncDataTask::Work f) {
  return std::make_unique<DefaultAsyncDataTask>(std::move(f));
}

base::Result<> AsyncTaskWrapper::Run() const {
  // One signal for both ways out: the task thread raises it when it ends, and the end
  // of the caller's context raises it too; `finished` tells the two apart.
  base::CancellableContext signal = base::WithCancel(base::Context::Background());
  std::atomic<bool> finished = false;
  std::optional<base::Result<>> slot;
  std::thread thread([&] {
    // A task that stops the program by throwing ends here as an error of the run.
    slot = RecoverFunction([&] { return task.StartTask(); });
    finished = true;
    signal.cancel();
  });
  const base::Context::Registration on_caller_done = ctx.OnDone(signal.cancel);
  signal.ctx.Wait();
  if (finished) {
    thread.join();
    return std::move(*slot);
  }
  task.CancelTask();
  thread.join();
  return *ctx.Err();
}

AsyncTaskWrapper NewAsyncTaskWrapper(base::Context ctx, AsyncTask& task) {
  return AsyncTaskWrapper{std::move(ctx), task};
}

}  // namespace brendolax::utils
