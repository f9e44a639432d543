// A running upper bound of the access table's total size, so that a store reads the
// table's total (one aggregate over every row) only when a clean-up may be due.
//
// The bound is the total last read plus every byte recorded since just before that
// read. Recording more bytes never makes the total grow by more than their size, and
// deletions only shrink it, so while the bound stays under the limit the total does too.
// This holds as long as every row is written through the one access cache that keeps
// the bound: each store counts itself after its row is written.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace brendolax::cache {

class TotalSizeBound {
 public:
  // Counts bytes whose row has just been written.
  void Recorded(int64_t bytes) { recorded_.fetch_add(bytes); }

  // What to pass to Resync; take it before reading the total.
  int64_t Mark() const { return recorded_.load(); }

  // The total just read, and the mark taken before reading it.
  void Resync(int64_t total, int64_t mark) {
    std::lock_guard lock(mu_);
    base_total_ = total;
    base_mark_ = mark;
  }

  // Nothing until the first Resync.
  std::optional<int64_t> Bound() const {
    std::lock_guard lock(mu_);
    if (!base_total_) return std::nullopt;
    return *base_total_ + (recorded_.load() - base_mark_);
  }

 private:
  std::atomic<int64_t> recorded_{0};  // every byte counted, ever
  mutable std::mutex mu_;             // keeps the two fields below in step
  std::optional<int64_t> base_total_;
  int64_t base_mark_ = 0;
};

}  // namespace brendolax::cache
