// The view-model host: the door through which a graphical shell uses the core's view
// models. The shell names one of the sixteen view models and gets an instance id for it
// (counted from 1, never handed out twice; 0 for a name without a view model), sends
// events to the instance as encoded messages and receives the view model's states
// through its CallbackHandler, until it releases the instance.
//
// Every instance of a name drives the one view model of that name. Each instance has its
// own context, which ends at its release (or at Close) and stops the work its events
// started. The names "sync" and "upload" accept no events; events of "receive_share",
// "share_bottom_sheet", "create_album", "album", "search_categories",
// "search_category_detail" and "grid" are handled on a thread of the host's each, the
// others on the caller's thread.
//
// Every operation may be called from any thread. The host's lock guards only its table of
// instances and is never held while a view model, a binding or a handler runs. A failure
// that stops an operation is caught and logged; the operation then returns its empty
// result (an operation that returns an error says that it stopped).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/facade/view_model_set.h"
#include "core/host/binding.h"
#include "core/host/callback_handler.h"
#include "core/utils/run/task_group.h"

namespace brendolax::host {

class ViewModels {
 public:
  // Pushes no state and starts no thread.
  ViewModels(base::Logger logger, facade::ViewModelSet models);
  // Closes the host.
  ~ViewModels();
  ViewModels(const ViewModels&) = delete;
  ViewModels& operator=(const ViewModels&) = delete;

  const facade::ViewModelSet& models() const { return models_; }

  // Passes a non-empty route to the grid or the search bar, then, when a handler is
  // given, prepares the view model and binds the handler. No state is pushed: the shell
  // asks for the first one.
  int64_t AcquireViewModel(std::string_view name, std::string_view route,
                           std::shared_ptr<CallbackHandler> handler);
  // Ends the instance's context, runs the view model's release step and then unbinds the
  // handler, so that a state the release step pushes still reaches it. An id not held
  // does nothing.
  void ReleaseViewModel(int64_t id);
  base::Result<> SendEventByID(int64_t id, std::string_view event);
  // Empty for an id not held.
  std::string GetCurrentStateByID(int64_t id);

  // By name, without an instance: events carry a context that ends only at Close, and a
  // handler stays bound until it is unset by name.
  base::Result<> SendEvent(std::string_view name, std::string_view event);
  std::string GetCurrentState(std::string_view name);
  int64_t SetHandler(std::string_view name, std::shared_ptr<CallbackHandler> handler);
  bool UnsetHandler(std::string_view name, int64_t handler_id);

  // The shell's own folder scan and pull-to-refresh.
  void SetLocalScanInProgress(bool in_progress);
  void SetGridRefreshing(bool refreshing);

  // Ends every instance's context, waits for the events being handled on the host's
  // threads, then closes the view models that have workers of their own (the settings
  // screen's forwards, the search screen's loads and index run, the grid's and the
  // viewer's loads): what was asked of them before runs to its end, nothing later starts
  // and no state is sent. Later events are refused with the ended context's error. Not
  // from a CallbackHandler, which may run on one of those threads.
  void Close();

 private:
  struct Instance;
  using Bindings = std::map<std::string, ViewModelBinding, std::less<>>;

  Bindings BuildBindings();
  const ViewModelBinding* FindBinding(std::string_view name) const;
  std::shared_ptr<Instance> FindInstance(int64_t id);
  int64_t BindHandler(std::string_view name, const ViewModelBinding& binding,
                      std::shared_ptr<CallbackHandler> handler) const;
  bool UnbindHandler(std::string_view name, const ViewModelBinding& binding, int64_t id) const;

  const base::Logger logger_;
  const facade::ViewModelSet models_;
  const base::CancellableContext lifetime_;
  utils::TaskGroup event_threads_;
  // Filled by the constructor and never changed, so read without a lock.
  const Bindings bindings_;

  std::mutex instance_mu_;
  // Guarded by instance_mu_.
  int64_t next_instance_id_ = 1;
  std::map<int64_t, std::shared_ptr<Instance>> instances_;
};

}  // namespace brendolax::host
