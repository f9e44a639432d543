/*
 * Take sleeps until the cell is absent from the set of held cells and then adds it; destroying the
 * Turn removes it and wakes the waiters.
 */
#include "core/geocoding/cell_turns.h"

namespace brendolax::geocoding {

struct CellTurns::Turn::State {
  std::mutex mu;
  std::condition_variable released;
  std::set<std::string, std::less<>> held;
};

CellTurns::Turn::~Turn() {
  if (!state_) return;  // moved from
  {
    std::lock_guard lock(state_->mu);
    state_->held.erase(cell_);
  }
  // Waiters of all cells share one condition variable, so waking a single one could pick a waiter
  // of another cell.
  state_->released.notify_all();
}

CellTurns::CellTurns() : state_(std::make_shared<Turn::State>()) {}

base::Result<std::optional<CellTurns::Turn>> CellTurns::Take(
    const base::Context& ctx, std::string_view cell, const std::function<bool()>& satisfied) const {
  // The callback owns the state: it may run after this call has returned.
  const base::Context::Registration wake = ctx.OnDone([state = state_] {
    // Without the lock, the wake-up could fall between a waiter's check and its sleep and be lost.
    std::lock_guard lock(state->mu);
    state->released.notify_all();
  });
  std::unique_lock lock(state_->mu);
  state_->released.wait(lock, [&] { return ctx.Done() || !state_->held.contains(cell); });
  if (std::optional<base::Error> ended = ctx.Err()) return *ended;
  if (satisfied()) return std::nullopt;
  state_->held.emplace(cell);
  return Turn(state_, std::string(cell));
}

}  // namespace brendolax::geocoding
