// The sections of a timeline grid gathered from its media in one pass: a store-side
// GROUP BY over a million media sorted every row by its section key, where a tally that
// asks the calendar once per day reads each row once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/repo/grid_rows.h"
#include "core/db/sql/grid_bucket.h"

namespace brendolax::db {

class GridSectionTally {
 public:
  // The sections of `grouping` (bx_grid_bucket's keys); `by_size`: one section for the
  // whole grid, as for the largest media.
  GridSectionTally(std::string_view grouping, bool by_size);

  // One medium, in any order: its stored capture time (nothing for NULL) and sort key.
  void Add(std::optional<std::string_view> ts, int64_t sort_order);

  // One row per section, newest key first, the media without a capture time last: the
  // visual index of its header, the capture time of its newest sort key (zero for the
  // undated) and the entries of the whole grid.
  std::vector<GridStructureRow> Rows() const;

 private:
  struct Section {
    int64_t count = 0;
    int64_t newest = 0;                 // the largest sort key
    std::optional<std::string> anchor;  // the capture time stored with it
  };

  Section& SectionOf(std::string_view key);

  GridBucketer bucketer_;
  const bool by_size_;
  std::map<std::string, Section, std::less<>> sections_;
  // The section of the medium before: a grid read in sort key order stays in one
  // section for many media.
  std::string last_key_;
  Section* last_ = nullptr;
};

}  // namespace brendolax::db
