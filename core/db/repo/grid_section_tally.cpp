#include "core/db/repo/grid_section_tally.h"

#include "core/db/sql/sqlite_time.h"

namespace brendolax::db {

GridSectionTally::GridSectionTally(std::string_view grouping, bool by_size)
    : bucketer_(grouping), by_size_(by_size) {}

GridSectionTally::Section& GridSectionTally::SectionOf(std::string_view key) {
  if (last_ != nullptr && last_key_ == key) return *last_;
  auto it = sections_.find(key);
  if (it == sections_.end()) it = sections_.emplace(std::string(key), Section{}).first;
  last_key_.assign(key);
  last_ = &it->second;
  return *last_;
}

void GridSectionTally::Add(std::optional<std::string_view> ts, int64_t sort_order) {
  // The undated (no time, a text that is none, a time the sort key cannot hold) have the
  // key "", which sorts after every other.
  std::string_view key = "0";
  if (!by_size_) key = ts ? bucketer_.Key(*ts).value_or("") : "";
  Section& section = SectionOf(key);
  if (section.count++ == 0 || sort_order > section.newest) {
    section.newest = sort_order;
    if (ts) {
      section.anchor.emplace(*ts);
    } else {
      section.anchor.reset();
    }
  }
}

std::vector<GridStructureRow> GridSectionTally::Rows() const {
  int64_t media = 0;
  for (const auto& [key, section] : sections_) media += section.count;
  const int64_t total = media + static_cast<int64_t>(sections_.size());
  std::vector<GridStructureRow> rows;
  rows.reserve(sections_.size());
  int64_t before = 0;
  for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
    const auto& [key, section] = *it;
    GridStructureRow& row = rows.emplace_back();
    row.index = before + static_cast<int64_t>(rows.size()) - 1;
    // A stored time that does not read is an absent one, as any grid read takes it.
    if (!key.empty() && section.anchor) {
      row.timestamp = ParseSqliteTime(*section.anchor).value_or(base::Time());
    }
    row.total_count = total;
    before += section.count;
  }
  return rows;
}

}  // namespace brendolax::db
