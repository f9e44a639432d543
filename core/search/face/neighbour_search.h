// The neighbours of one point among all points, in list order: every point whose name
// differs and whose squared distance is at most the bound (inclusive). With more than
// one thread the list is split into consecutive ranges, scanned at once by workers the
// search owns, and the ranges' answers joined in order, so the answer is the same as
// from one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "core/search/face/squared_distance.h"

namespace brendolax::face {

class NeighbourSearch {
 public:
  // `table` and `names` (one per point) outlive the search. Each thread gets at least
  // `min_points_per_thread` points: below that a scan is too short to share.
  NeighbourSearch(const VectorTable& table, std::span<const int64_t> names, double bound,
                  int threads, size_t min_points_per_thread);
  ~NeighbourSearch();
  NeighbourSearch(const NeighbourSearch&) = delete;
  NeighbourSearch& operator=(const NeighbourSearch&) = delete;

  // Replaces `out` with the neighbours of point p.
  void Find(size_t p, std::vector<uint32_t>& out);

  int threads() const { return static_cast<int>(parts_.size()); }

 private:
  void ScanPart(size_t part);
  void Work(size_t part);

  const VectorTable& table_;
  std::span<const int64_t> names_;
  double bound_;
  std::vector<std::vector<uint32_t>> parts_;  // one answer per range
  std::vector<std::jthread> workers_;         // ranges 1 and up; range 0 is the caller's
  size_t query_ = 0;                          // written before generation_ moves
  std::atomic<uint64_t> generation_ = 0;      // a new query for the workers
  std::atomic<int> pending_ = 0;              // workers still scanning
  std::atomic<bool> stop_ = false;
};

}  // namespace brendolax::face
