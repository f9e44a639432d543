// The mutator pattern of every screen: take the view model's lock, change fields, and
// leave through the change notification, which pushes the new state to the handlers
// after the lock is released.
#pragma once

#include <utility>

#include "core/viewmodels/view_model.h"

namespace brendolax::screens {

template <class State, class Change>
void Mutate(viewmodels::ViewModel<State>& vm, Change&& change) {
  auto lock = vm.Lock();
  std::forward<Change>(change)();
  vm.NotifyChange(std::move(lock));
}

}  // namespace brendolax::screens
