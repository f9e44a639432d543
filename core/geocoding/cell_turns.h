// One decoy batch at a time per cell. Workers that miss the same uncached cell at once
// would each run a batch of their own, and the endpoint would see the real cell once
// per worker among decoys seen once each: the second worker waits for the first one's
// batch, which brought the cell, and finds it cached.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"

namespace brendolax::geocoding {

class CellTurns {
 public:
  // The right to run the cell's batch, given back when it goes.
  class Turn {
   public:
    Turn(Turn&& other) noexcept = default;
    Turn& operator=(Turn&&) = delete;
    ~Turn();

   private:
    friend class CellTurns;
    struct State;
    Turn(std::shared_ptr<State> state, std::string cell)
        : state_(std::move(state)), cell_(std::move(cell)) {}
    std::shared_ptr<State> state_;
    std::string cell_;
  };

  CellTurns();

  // Waits while another caller holds the cell's turn, then asks `satisfied` (with no
  // turn of the cell held): nothing when it says the batch is no longer needed, else
  // the turn. Fails with the context's error when `ctx` ends while waiting.
  base::Result<std::optional<Turn>> Take(const base::Context& ctx, std::string_view cell,
                                         const std::function<bool()>& satisfied) const;

 private:
  std::shared_ptr<Turn::State> state_;
};

}  // namespace brendolax::geocoding
