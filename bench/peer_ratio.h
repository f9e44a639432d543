// Our side of a hot path and the peer a user would pick instead, timed in turns inside
// one benchmark, so that both see the same data and the same load of a shared machine.
// The counters give each side's median and their ratio, ours ÷ the peer's.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace brendolax::bench {

class PeerRatio {
 public:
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
  static double Seconds(Body& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  static double Median(std::vector<double> runs) {
    if (runs.empty()) return 0;
    const auto middle = runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2);
    std::nth_element(runs.begin(), middle, runs.end());
    return *middle;
  }

  std::vector<double> ours_;
  std::vector<double> peer_;
};

}  // namespace brendolax::bench
