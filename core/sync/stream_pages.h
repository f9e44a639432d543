// What the sorted streams (collections, memberships, received shares and their media)
// share: the page they ask for, and the debug line each writes after fetching a page
// (its path, the time the request took as "%dms", the records it brought and the next
// cursor).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/api/paging.h"
#include "core/api/wire_enums.h"
#include "core/base/format.h"
#include "core/base/log.h"

namespace brendolax::sync {

// Records asked for per page.
inline constexpr int32_t kStreamPageSize = 2000;

// The page after `cursor`, oldest change first.
inline api::PageRequest SortedPage(std::string cursor) {
  return {std::move(cursor), kStreamPageSize, "updatedAt", std::string(api::kSortAscending)};
}

class StreamTimer {
 public:
  void Log(const base::Logger& logger, std::string_view path, size_t count,
           std::string_view next_cursor) const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    logger.Debug(path, "duration", base::Sprintf("%dms", ms.count()), "count", count, "nextCursor",
                 next_cursor);
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace brendolax::sync
