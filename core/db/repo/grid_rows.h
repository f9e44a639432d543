// What the timeline grid's structure and entry pages return.
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/time.h"
#include "core/db/queries/medium.h"

namespace brendolax::db {

// One section of a grid, in visual order.
struct GridStructureRow {
  int64_t index = 0;  // visual index of the section's header
  // The capture time of its newest sort key (in the timeline, the second the key holds);
  // zero for the undated.
  base::Time timestamp;
  int64_t total_count = 0;  // entries of the whole grid (media plus sections), in every row

  friend bool operator==(const GridStructureRow&, const GridStructureRow&) = default;
};

struct GridSectionAnchorRow {
  int64_t index = 0;
  base::Time timestamp;

  friend bool operator==(const GridSectionAnchorRow&, const GridSectionAnchorRow&) = default;
};

// A header or a medium at one visual index.
struct GridEntryRow {
  int64_t index = 0;
  bool is_header = false;
  // A header: the capture time of its section's first medium (zero for the undated); a
  // medium: its own. Zero when there is none.
  base::Time timestamp;
  // Media only: id, ts, type, state, liked, hidden and meta_data filled.
  std::optional<Medium> medium;
};

}  // namespace brendolax::db
