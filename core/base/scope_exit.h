// A step that runs when the scope that made it ends, on every way out: a return, an error
// returned early, or a stop unwinding through it. Steps of one scope run in reverse order of
// their declaration, so a later step can rely on an earlier one not having run yet.
#pragma once

#include <utility>

namespace brendolax::base {

template <class F>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(F step) : step_(std::move(step)) {}
  ~ScopeExit() { step_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F step_;
};
template <class F>
ScopeExit(F) -> ScopeExit<F>;

}  // namespace brendolax::base
