// The sections of a timeline grid tallied in one pass over its media, in any order: the
// aggregate bx_grid_sections(ts, sort_order, grouping), which every connection of the
// library knows. A GROUP BY over a million media sorted every row by its section key;
// the aggregate keys each medium as bx_grid_bucket does, with the calendar asked once
// per day, and reads the rows where the store has them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/db/sql/grid_bucket.h"

struct sqlite3;

namespace brendolax::db {

// One section, as the aggregate gives them: newest key first, the media without a
// capture time (no time, a text that is none, a time the sort key cannot hold) last.
struct GridSection {
  int64_t count = 0;
  // The stored capture time of the section's largest sort key; nothing for the undated
  // section (and where that medium has no time at all).
  std::optional<std::string> anchor;

  friend bool operator==(const GridSection&, const GridSection&) = default;
};

class GridSectionTally {
 public:
  // The sections of `grouping` (bx_grid_bucket's keys), or with nothing one section for
  // the whole grid, as for the largest media.
  explicit GridSectionTally(std::optional<std::string_view> grouping);

  // One medium: its stored capture time (nothing for NULL) and sort key.
  void Add(std::optional<std::string_view> ts, int64_t sort_order);

  std::vector<GridSection> Sections() const;

 private:
  struct Tally {
    int64_t count = 0;
    int64_t newest = 0;
    std::optional<std::string> anchor;
  };

  Tally& TallyOf(std::string_view key);

  std::optional<GridBucketer> bucketer_;
  std::map<std::string, Tally, std::less<>> tallies_;
  // The key of the medium before: a grid read in sort key order stays in one section
  // for many media.
  std::string last_key_;
  Tally* last_ = nullptr;
};

// The aggregate's value: the sections in their order, and back. Decoding fails on bytes
// that no tally wrote.
std::string EncodeGridSections(const std::vector<GridSection>& sections);
base::Result<std::vector<GridSection>> DecodeGridSections(std::string_view bytes);

// bx_grid_sections(ts, sort_order, grouping): a blob of EncodeGridSections, NULL over no
// rows. The grouping is a text, or NULL for one section; the time a text, blob or NULL;
// other types fail the statement.
base::Result<> RegisterGridSections(sqlite3* db);

}  // namespace brendolax::db
