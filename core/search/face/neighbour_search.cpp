/*
 * Answers one query at a time by sharing the scan between the calling thread and long-lived
 * workers. Find stores the query and raises generation_, which wakes the workers; each fills its
 * own slot of parts_ and counts pending_ down, and Find joins the slots at zero. No lock guards
 * query_ or parts_, so calls to Find must not overlap.
 */
#include "core/search/face/neighbour_search.h"

#include <algorithm>

namespace brendolax::face {

NeighbourSearch::NeighbourSearch(const VectorTable& table, std::span<const int64_t> names,
                                 double bound, int threads, size_t min_points_per_thread)
    : table_(table), names_(names), bound_(bound) {
  const size_t by_size =
      std::max<size_t>(1, table.size() / std::max<size_t>(min_points_per_thread, 1));
  // 1000 points with at least 300 per thread allow 3 parts, so 8 requested threads become the
  // caller and two workers.
  const size_t count = std::clamp<size_t>(static_cast<size_t>(std::max(threads, 1)), 1, by_size);
  parts_.resize(count);
  for (size_t part = 1; part < count; ++part) {
    workers_.emplace_back([this, part] { Work(part); });
  }
}

NeighbourSearch::~NeighbourSearch() {
  stop_ = true;
  generation_.fetch_add(1);
  generation_.notify_all();
  workers_.clear();  // joins
}

void NeighbourSearch::ScanPart(size_t part) {
  const size_t n = table_.size(), count = parts_.size();
  std::vector<uint32_t>& out = parts_[part];
  out.clear();
  table_.Within(query_, bound_, n * part / count, n * (part + 1) / count, out);
  const int64_t name = names_[query_];
  std::erase_if(out, [&](uint32_t j) { return names_[j] == name; });
}

void NeighbourSearch::Work(size_t part) {
  uint64_t seen = 0;
  for (;;) {
    // Returns at once when the generation has already moved past `seen`, so a query raised before
    // the worker got here is not lost.
    generation_.wait(seen);
    seen = generation_.load();
    if (stop_) return;
    ScanPart(part);
    if (pending_.fetch_sub(1) == 1) pending_.notify_one();
  }
}

void NeighbourSearch::Find(size_t p, std::vector<uint32_t>& out) {
  query_ = p;
  if (!workers_.empty()) {
    // Set before generation_ is raised: a worker that finished earlier would have its countdown
    // overwritten, and Find would wait forever.
    pending_.store(static_cast<int>(workers_.size()));
    generation_.fetch_add(1);
    generation_.notify_all();
  }
  ScanPart(0);
  for (int left = pending_.load(); left != 0; left = pending_.load()) pending_.wait(left);
  out.clear();
  for (const auto& part : parts_) out.insert(out.end(), part.begin(), part.end());
}

}  // namespace brendolax::face
