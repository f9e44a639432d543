/*
 * Routes a shell's calls to the view models through a table of bindings looked up by name.
 * Acquiring a name makes an instance that holds its binding, a context derived from the host's
 * lifetime and the id of its handler; calls by id find that instance and use the same binding as
 * calls by name. Calls that reach a binding run inside RecoverFunction, so a stop becomes a return
 * value instead of reaching the shell. Close cancels the lifetime, and with it the instances'
 * contexts, before it waits for running work.
 */
#include "core/host/view_models.h"

#include <utility>

#include "core/base/format.h"
#include "core/utils/run/recover.h"

namespace brendolax::host {

// Shared between the table and the calls using it: a release on another thread takes it out of the
// table, but a call that has already found it keeps it alive until that call returns.
struct ViewModels::Instance {
  std::string name;
  std::string route;  // for the release line
  // Points into bindings_, which never changes, so it stays valid as long as the host.
  const ViewModelBinding* binding = nullptr;
  base::CancellableContext ctx;
  int64_t handler_id = 0;  // 0: acquired without a handler
};

// bindings_ is declared after the logger, the models, the lifetime and the event threads, so these
// exist when BuildBindings runs. Moving it up in the class would break that.
ViewModels::ViewModels(base::Logger logger, facade::ViewModelSet models)
    : logger_(std::move(logger)),
      models_(std::move(models)),
      lifetime_(base::WithCancel(base::Context::Background())),
      bindings_(BuildBindings()) {}

// Runs Close a second time when the owner has closed the host already, so its steps must bear
// repeating.
ViewModels::~ViewModels() { Close(); }

void ViewModels::Close() {
  lifetime_.cancel();
  event_threads_.Close();
  // The view models that run work of their own call their delegates from it; the core
  // keeps these view models after the host, so their workers end here, before the
  // objects the delegates reach go.
  models_.settings->Close();
  models_.search_categories->Close();
  models_.search_bar->Close();              // a search typed just before is not asked for
  if (models_.grid) models_.grid->Close();  // the viewer's work runs on the grid's
}

const ViewModelBinding* ViewModels::FindBinding(std::string_view name) const {
  const auto it = bindings_.find(name);
  return it == bindings_.end() ? nullptr : &it->second;
}

std::shared_ptr<ViewModels::Instance> ViewModels::FindInstance(int64_t id) {
  std::lock_guard lock(instance_mu_);
  const auto it = instances_.find(id);
  return it == instances_.end() ? nullptr : it->second;
}

int64_t ViewModels::BindHandler(std::string_view name, const ViewModelBinding& binding,
                                std::shared_ptr<CallbackHandler> handler) const {
  // Runs before the bind, so a state it pushes goes to the handlers bound earlier and not to the
  // new one.
  if (binding.prepare) binding.prepare();
  const int64_t id = binding.bind_handler(std::move(handler));
  logger_.Debug("👀 SetHandler registered", "name", name, "handlerID", id);
  return id;
}

bool ViewModels::UnbindHandler(std::string_view name, const ViewModelBinding& binding,
                               int64_t id) const {
  const bool unset = binding.unset_handler(id);
  logger_.Debug("👀 UnsetHandler result", "name", name, "handlerID", id, "unset", unset);
  return unset;
}

int64_t ViewModels::AcquireViewModel(std::string_view name, std::string_view route,
                                     std::shared_ptr<CallbackHandler> handler) {
  return utils::RecoverFunction([&]() -> int64_t {
    const ViewModelBinding* binding = FindBinding(name);
    if (!binding) {
      logger_.Error("unknown viewmodel requested", "name", name, "route", route);
      return 0;
    }
    // Done before the handler is bound, so a state pushed during the sync does not reach this
    // instance's handler.
    if (!route.empty()) {
      if (name == "grid") models_.grid->SyncNavigationRoute(route);
      if (name == "search_bar") models_.search_bar->SyncNavigationRoute(route);
    }
    auto instance = std::make_shared<Instance>(Instance{
        .name = std::string(name),
        .route = std::string(route),
        .binding = binding,
        .ctx = base::WithCancel(lifetime_.ctx),
    });
    if (handler) instance->handler_id = BindHandler(name, *binding, std::move(handler));

    // The id is taken last: an unknown name or a stop while binding uses none up, and no other
    // call can find the instance before it is complete.
    int64_t id = 0;
    {
      std::lock_guard lock(instance_mu_);
      id = next_instance_id_++;
      instances_.emplace(id, std::move(instance));
    }
    logger_.Debug("👀 AcquireViewModel", "name", name, "route", route, "vmID", id);
    return id;
  });
}

void ViewModels::ReleaseViewModel(int64_t id) {
  utils::RecoverFunction([&] {
    std::shared_ptr<Instance> instance;
    {
      std::lock_guard lock(instance_mu_);
      const auto it = instances_.find(id);
      if (it == instances_.end()) return;
      // Taken out under the lock, so of two releases of one id just one goes on. The steps below
      // run without the lock, since they may push states to handlers.
      instance = std::move(it->second);
      instances_.erase(it);
    }
    instance->ctx.cancel();
    if (instance->binding->on_release) instance->binding->on_release();
    if (instance->handler_id != 0) {
      UnbindHandler(instance->name, *instance->binding, instance->handler_id);
    }
    logger_.Debug("👀 ReleaseViewModel", "name", instance->name, "route", instance->route, "vmID",
                  id);
  });
}

base::Result<> ViewModels::SendEventByID(int64_t id, std::string_view event) {
  return utils::RecoverFunction([&]() -> base::Result<> {
    const std::shared_ptr<Instance> instance = FindInstance(id);
    if (!instance) return base::Errorf("unknown viewmodel instance: %d", id);
    return instance->binding->handle_event(instance->ctx.ctx, event);
  });
}

std::string ViewModels::GetCurrentStateByID(int64_t id) {
  return utils::RecoverFunction([&]() -> std::string {
    const std::shared_ptr<Instance> instance = FindInstance(id);
    return instance ? instance->binding->get_current_state() : std::string();
  });
}

base::Result<> ViewModels::SendEvent(std::string_view name, std::string_view event) {
  return utils::RecoverFunction([&]() -> base::Result<> {
    const ViewModelBinding* binding = FindBinding(name);
    if (!binding) return base::Errorf("unknown viewmodel: %s", name);
    return binding->handle_event(lifetime_.ctx, event);
  });
}

std::string ViewModels::GetCurrentState(std::string_view name) {
  return utils::RecoverFunction([&]() -> std::string {
    const ViewModelBinding* binding = FindBinding(name);
    return binding ? binding->get_current_state() : std::string();
  });
}

int64_t ViewModels::SetHandler(std::string_view name, std::shared_ptr<CallbackHandler> handler) {
  return utils::RecoverFunction([&]() -> int64_t {
    const ViewModelBinding* binding = FindBinding(name);
    // Checked before BindHandler, so a null handler does not run the prepare step.
    if (!handler || !binding) return 0;
    return BindHandler(name, *binding, std::move(handler));
  });
}

bool ViewModels::UnsetHandler(std::string_view name, int64_t handler_id) {
  return utils::RecoverFunction([&] {
    const ViewModelBinding* binding = FindBinding(name);
    return binding ? UnbindHandler(name, *binding, handler_id) : false;
  });
}

void ViewModels::SetLocalScanInProgress(bool in_progress) {
  if (models_.sync) models_.sync->SetSyncPhase(in_progress ? "scanning" : "finished");
}

void ViewModels::SetGridRefreshing(bool refreshing) {
  if (models_.grid) models_.grid->SetRefreshing(refreshing);
}

}  // namespace brendolax::host
