// Our side of a hot path and the peer a user would pick instead, timed in turns inside
// one benchmark, so that both see the same data and the same load of a shared machine.
// The counters give each side's median and their ratio, ours ÷ the peer's.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace brendolax::bench {

class PeerRatio {
 public:
  // What a run is timed by: the time that passes, or the processor time of the thread
  // that runs it, which the other work of a loaded machine does not stretch.
  enum class Clock { kWall, kThreadCpu };
  explicit PeerRatio(Clock clock = Clock::kWall) : clock_(clock) {}

  // Times one run of each side. The peer goes first every other round, so that neither
  // side always finds the caches as the other left them.
  template <class Ours, class Peer>
  void Round(Ours&& ours, Peer&& peer) {
    if (ours_.size() % 2) {
      peer_.push_back(Seconds(peer));
      ours_.push_back(Seconds(ours));
    } else {
      ours_.push_back(Seconds(ours));
      peer_.push_back(Seconds(peer));
    }
  }

  // Sets "ours_s" and "peer_s", the median seconds of one run, and "ratio".
  void Report(benchmark::State& state) const {
    const double ours = Median(ours_);
    const double peer = Median(peer_);
    state.counters["ours_s"] = ours;
    state.counters["peer_s"] = peer;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
  }

 private:
  template <class Body>
  double Seconds(Body& body) const {
    const double start = Now();
    body();
    return Now() - start;
  }

  double Now() const {
    if (clock_ == Clock::kWall) {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    }
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }

  static double Median(std::vector<double> runs) {
    if (runs.empty()) return 0;
    const auto middle = runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2);
    std::nth_element(runs.begin(), middle, runs.end());
    return *middle;
  }

  Clock clock_;
  std::vector<double> ours_;
  std::vector<double> peer_;
};

}  // namespace brendolax::bench
