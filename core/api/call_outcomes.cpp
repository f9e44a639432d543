/*
 * Keeps a registry of listeners and passes call outcomes to them. The registry is shared by the
 * object and its registrations, so a handle can still remove its listener after the object is
 * gone.
 */
#include "core/api/call_outcomes.h"

#include <vector>

namespace brendolax::api {

struct CallOutcomes::Registration::State {
  std::mutex mu;
  int next_id = 0;
  std::map<int, std::shared_ptr<const Listener>> listeners;
};

CallOutcomes::Registration::~Registration() {
  if (!state_) return;  // moved from
  std::lock_guard lock(state_->mu);
  state_->listeners.erase(id_);
}

CallOutcomes::CallOutcomes() : state_(std::make_shared<Registration::State>()) {}

CallOutcomes::Registration CallOutcomes::Listen(Listener listener) const {
  std::lock_guard lock(state_->mu);
  // Ids only grow, so the ordered map yields listeners in the order they registered.
  const int id = ++state_->next_id;
  state_->listeners.emplace(id, std::make_shared<const Listener>(std::move(listener)));
  return Registration(state_, id);
}

void CallOutcomes::Tell(CallOutcome outcome) const {
  std::vector<std::shared_ptr<const Listener>> listeners;
  {
    std::lock_guard lock(state_->mu);
    // The copied pointers keep a listener alive if its registration ends meanwhile.
    for (const auto& [id, listener] : state_->listeners) listeners.push_back(listener);
  }
  // Outside the lock: a listener may end its run, which drops its registration.
  for (const auto& listener : listeners) (*listener)(outcome);
}

}  // namespace brendolax::api
