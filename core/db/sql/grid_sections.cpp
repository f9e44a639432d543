/*
 * Tallies media into sections and carries the result through SQLite as a blob. SectionsStep makes
 * a GridSectionTally on the first row and hands each row to Add, which finds the section's key and
 * updates its count and anchor. SectionsFinal encodes Sections() and deletes the tally.
 * EncodeGridSections and DecodeGridSections share one byte layout and must change together.
 */
#include "core/db/sql/grid_sections.h"

#include <sqlite3.h>

#include <cstring>
#include <new>

#include "core/base/stop.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

GridSectionTally::GridSectionTally(std::optional<std::string_view> grouping) {
  if (grouping) bucketer_.emplace(*grouping);
}

// The pointer kept in last_ stays good while other sections are added, because std::map never
// moves its nodes. The lookup takes the view as it is; a string is made only for a new key.
GridSectionTally::Tally& GridSectionTally::TallyOf(std::string_view key) {
  if (last_ != nullptr && last_key_ == key) return *last_;
  auto it = tallies_.find(key);
  if (it == tallies_.end()) it = tallies_.emplace(std::string(key), Tally{}).first;
  // Copied, because the key may be a view into the bucketer that its next call overwrites.
  last_key_.assign(key);
  last_ = &it->second;
  return *last_;
}

void GridSectionTally::Add(std::optional<std::string_view> ts, int64_t sort_order) {
  // The undated have the key "", which sorts after every other; one section for all has
  // the key "0".
  std::string_view key = "0";
  // A text that gets no key joins the NULL times under "".
  if (bucketer_) key = ts ? bucketer_->Key(*ts).value_or("") : "";
  Tally& tally = TallyOf(key);
  // The count decides for the first medium, so a sort key of 0 or below still becomes the newest.
  // On equal sort keys the earlier medium keeps the anchor.
  if (tally.count++ == 0 || sort_order > tally.newest) {
    tally.newest = sort_order;
    if (ts && !key.empty()) {
      // Read in ascending order, every medium is the newest yet: its text is copied into
      // the room of the one before.
      tally.anchor ? tally.anchor->assign(*ts) : tally.anchor.emplace(*ts);
    } else {
      // Also clears an older anchor: in the one section for all, a medium without a time may have
      // the largest sort key.
      tally.anchor.reset();
    }
  }
}

std::vector<GridSection> GridSectionTally::Sections() const {
  std::vector<GridSection> sections;
  sections.reserve(tallies_.size());
  // Keys of one grouping have a fixed width with the year first, so their byte order is their time
  // order. Read backwards, "2024-05-01" comes before "2024-04-30", and "" comes last.
  for (auto it = tallies_.rbegin(); it != tallies_.rend(); ++it) {
    sections.push_back({.count = it->second.count, .anchor = it->second.anchor});
  }
  return sections;
}

namespace {

// Each section: its count (8 bytes), the anchor's length (4 bytes, -1 for none) and the
// anchor, in the machine's byte order: the blob never leaves the statement that made it.
constexpr int32_t kNoAnchor = -1;

template <class T>
void AppendSectionField(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Copies instead of casting the pointer, since a field can start at any offset: after an anchor of
// 25 bytes the next count starts at byte 37.
template <class T>
bool TakeSectionField(std::string_view& in, T& value) {
  if (in.size() < sizeof value) return false;
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return true;
}

}  // namespace

// A count of 3 with the anchor "2024-05-01 10:00:00+09:00" takes 8 + 4 + 25 = 37 bytes; an undated
// section takes 12.
std::string EncodeGridSections(const std::vector<GridSection>& sections) {
  std::string out;
  for (const GridSection& section : sections) {
    AppendSectionField(out, section.count);
    AppendSectionField(out,
                       section.anchor ? static_cast<int32_t>(section.anchor->size()) : kNoAnchor);
    if (section.anchor) out += *section.anchor;
  }
  return out;
}

base::Result<std::vector<GridSection>> DecodeGridSections(std::string_view bytes) {
  std::vector<GridSection> sections;
  while (!bytes.empty()) {
    GridSection& section = sections.emplace_back();
    int32_t size = 0;
    // The length is checked before it is cast or used, so one below -1 or past the end of the
    // bytes fails.
    if (!TakeSectionField(bytes, section.count) || !TakeSectionField(bytes, size) ||
        size < kNoAnchor || (size > 0 && bytes.size() < static_cast<size_t>(size))) {
      return base::Error("damaged grid sections");
    }
    if (size == kNoAnchor) continue;
    // A length of 0 gives an empty anchor, which is not the same as none.
    section.anchor.emplace(bytes.substr(0, static_cast<size_t>(size)));
    bytes.remove_prefix(static_cast<size_t>(size));
  }
  return sections;
}

namespace {

bool SectionArgumentBytes(sqlite3_value* value, std::string_view& out) {
  const int type = sqlite3_value_type(value);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) return false;
  // As a blob: the bytes as stored, without a copy that ends them.
  const void* data = sqlite3_value_blob(value);
  // SQLite returns a null pointer for an empty blob; the view then points at "" with size 0.
  out = std::string_view(static_cast<const char*>(data ? data : ""),
                         static_cast<size_t>(sqlite3_value_bytes(value)));
  return true;
}

void SectionsStep(sqlite3_context* context, int, sqlite3_value** argv) noexcept {
  // No exception may unwind into SQLite.
  try {
    auto** slot = static_cast<GridSectionTally**>(
        sqlite3_aggregate_context(context, sizeof(GridSectionTally*)));
    if (slot == nullptr) return sqlite3_result_error_nomem(context);
    // SQLite zeroes this memory when it first hands it out, so a null slot marks the first row.
    // The grouping is read only then and holds for the whole aggregate.
    if (*slot == nullptr) {
      std::optional<std::string_view> grouping;
      if (sqlite3_value_type(argv[2]) != SQLITE_NULL) {
        if (!SectionArgumentBytes(argv[2], grouping.emplace())) {
          return sqlite3_result_error(context, "grouping must be TEXT or NULL", -1);
        }
      }
      *slot = new GridSectionTally(grouping);
    }
    std::optional<std::string_view> ts;
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL &&
        !SectionArgumentBytes(argv[0], ts.emplace())) {
      return sqlite3_result_error(context, "argument must be BLOB or TEXT", -1);
    }
    (*slot)->Add(ts, sqlite3_value_int64(argv[1]));
  } catch (...) {
    sqlite3_result_error(context, base::DescribeCurrentException().c_str(), -1);
  }
}

void SectionsFinal(sqlite3_context* context) noexcept {
  // Asking for 0 bytes allocates nothing, so the slot is null when no row was stepped.
  auto** slot = static_cast<GridSectionTally**>(sqlite3_aggregate_context(context, 0));
  if (slot == nullptr || *slot == nullptr) return sqlite3_result_null(context);
  try {
    const std::string bytes = EncodeGridSections((*slot)->Sections());
    // SQLite must take its own copy, as the string ends with this block.
    sqlite3_result_blob64(context, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  } catch (...) {
    sqlite3_result_error(context, base::DescribeCurrentException().c_str(), -1);
  }
  delete *slot;
  *slot = nullptr;
}

}  // namespace

base::Result<> RegisterGridSections(sqlite3* db) {
  // Registered for exactly three arguments, so SectionsStep can read argv[0] to argv[2] unchecked.
  const int rc =
      sqlite3_create_function_v2(db, "bx_grid_sections", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                 nullptr, nullptr, &SectionsStep, &SectionsFinal, nullptr);
  if (rc != SQLITE_OK) return SqliteFailure(db, rc);
  return base::Ok();
}

}  // namespace brendolax::db
