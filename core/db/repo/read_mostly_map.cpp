/*
 * Counts map serials from 1, since 0 marks a thread's unfilled view.
 */
#include "core/db/repo/read_mostly_map.h"

namespace brendolax::db::detail {

uint64_t NextReadMostlyMapSerial() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace brendolax::db::detail
