// The media that upload runs left: failed, or out of reach on a watched folder
// that is not available.
//
// A run leaves alone what the run just before it left, so that two runs in a
// row (as a sync makes) try a failing medium once. Forgetting lets the next run
// try again what ended runs left; what the running run leaves it still leaves
// to the run after, since that run follows it within the same attempt.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>

namespace brendolax::intake {

class LeftMedia {
 public:
  void RunStarts();
  void RunEnds();
  void Leave(int64_t id);
  // Whether the run before the running one left the medium.
  bool LeftByRunBefore(int64_t id) const;
  void Forget();

 private:
  mutable std::mutex mu_;
  bool running_ = false;
  std::set<int64_t> by_run_before_;
  std::set<int64_t> by_this_run_;
};

}  // namespace brendolax::intake
