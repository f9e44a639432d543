/*
 * Plays the grid's database from memory: media lists stored under an album or query key, settings
 * as text, and users. Most reads pass through Enter, which records the call, runs the test's hook
 * and checks the context before a copy of the list is taken and worked on without the lock.
 * Sections are derived from the order of the list: each run of media with the same date key gets
 * one header, and headers take up positions of their own. A visual index therefore counts headers
 * and media together, while offsets count media alone.
 */
#include "core/viewmodels/testing/fake_grid_library.h"

#include <time.h>

#include <algorithm>
#include <utility>

#include "core/base/format.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::viewmodels::testing {

namespace {

// Sort keys hold seconds counted from 1900, so this negative offset turns them into Unix time.
constexpr int64_t kUnixAt1900 = -2'208'988'800;

// An album id above 0 takes precedence over the query: album 7 reads the list stored under "album
// 7". SetMedia has to be given the same key.
std::string KeyOf(const db::GridContext& grid) {
  return grid.collection_id > 0 ? base::Sprintf("album %d", grid.collection_id) : grid.query;
}

// The local date at the start of a sort-key range.
std::string DateOfKey(int64_t key) {
  // The shift drops the id from the low bits and leaves the seconds.
  const base::CivilTime c =
      base::Time::FromUnix((key >> utils::kSortOrderIdBits) + kUnixAt1900).Local().Civil();
  return base::Sprintf("%04d-%02d-%02d", c.year, c.month, c.day);
}

// The section key of a capture time, worked out apart from the code under test.
std::string BucketOf(const std::optional<base::Time>& ts, std::string_view grouping) {
  // Media without a time share the empty key and so form a section of their own.
  if (!ts) return "";
  const base::CivilTime c = ts->Local().Civil();
  if (grouping == "day") return base::Sprintf("%04d-%02d-%02d", c.year, c.month, c.day);
  if (grouping == "week") {
    const time_t seconds = static_cast<time_t>(ts->Unix());
    struct tm local {};
    localtime_r(&seconds, &local);
    char text[16];
    // %V is the ISO week and %G the year that week belongs to, which can differ from the calendar
    // year: 30 December 2024 gives "2025-W01".
    strftime(text, sizeof text, "%G-W%V", &local);
    return text;
  }
  return base::Sprintf("%04d-%02d", c.year, c.month);
}

}  // namespace

// Counts of 2 and 1 give media at `newest`, one minute before it and 24 hours before it. `newest`
// must lie far enough past local midnight for the minute steps to stay within the day. The ids are
// left at 0 for SetMedia to fill in.
std::vector<db::Medium> FakeGridLibrary::DaySections(const std::vector<int64_t>& counts,
                                                     const base::Time& newest) {
  std::vector<db::Medium> media;
  for (size_t day = 0; day < counts.size(); ++day) {
    const base::Time first = newest.Add(-base::hours(24) * static_cast<int64_t>(day));
    for (int64_t k = 0; k < counts[day]; ++k) {
      db::Medium& m = media.emplace_back();
      m.ts = first.Add(-base::minutes(1) * k);
      m.state = db::kUploadStateUploaded;
    }
  }
  return media;
}

void FakeGridLibrary::SetMedia(std::vector<db::Medium> media, const std::string& key) {
  int64_t next_id = 1;
  for (db::Medium& m : media) {
    // Numbering continues from the last id seen: 0, 10, 0 become 1, 10, 11. Each list starts again
    // at 1, so two lists can hold the same ids.
    if (m.id == 0) m.id = next_id;
    next_id = m.id + 1;
    // Replaces a sort order the test may have set. The list itself is not reordered, so pages and
    // sections follow the order given.
    m.sort_order = utils::CalculateOrder(m.ts.value_or(base::Time()), m.id);
  }
  std::lock_guard lock(mu_);
  media_[key] = std::move(media);
}

// Sets the value directly, with no recorded call and no hook, unlike the overload that takes a
// context.
void FakeGridLibrary::SetSetting(std::string_view key, std::string_view value) {
  std::lock_guard lock(mu_);
  settings_[std::string(key)] = value;
}

void FakeGridLibrary::SetUser(db::User user) {
  std::lock_guard lock(mu_);
  users_[user.remote_id] = std::move(user);
}

void FakeGridLibrary::SetHook(std::function<base::Result<>(const std::string&)> hook) {
  std::lock_guard lock(mu_);
  hook_ = std::move(hook);
}

void FakeGridLibrary::SetStructureReadHook(std::function<void(const db::GridContext&)> hook) {
  std::lock_guard lock(mu_);
  structure_read_hook_ = std::move(hook);
}

std::vector<std::string> FakeGridLibrary::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

std::vector<std::string> FakeGridLibrary::TakeCalls() {
  std::lock_guard lock(mu_);
  return std::exchange(calls_, {});
}

int FakeGridLibrary::TakeStructureReads() {
  // Takes the whole record, so calls of other kinds are forgotten too.
  return static_cast<int>(std::ranges::count_if(
      TakeCalls(), [](const std::string& call) { return call.starts_with("structure"); }));
}

// The call is recorded first, so one that the hook fails or the context stops still shows up in
// Calls.
base::Result<> FakeGridLibrary::Enter(const base::Context& ctx, std::string call) {
  std::function<base::Result<>(const std::string&)> hook;
  {
    std::lock_guard lock(mu_);
    calls_.push_back(call);
    hook = hook_;
  }
  if (hook) BX_TRY(hook(call));
  // Checked after the hook, so a hook that cancels the context makes this same call fail with the
  // reason.
  if (auto why = ctx.Err()) return *why;
  return base::Ok();
}

// Returns a copy, so a later SetMedia does not disturb a read in progress. An unknown key gives an
// empty list.
std::vector<db::Medium> FakeGridLibrary::MediaOf(const db::GridContext& grid) const {
  std::lock_guard lock(mu_);
  auto it = media_.find(KeyOf(grid));
  return it == media_.end() ? std::vector<db::Medium>{} : it->second;
}

std::vector<db::Medium> FakeGridLibrary::InSortRange(const db::GridContext& grid, int64_t from,
                                                     int64_t to) const {
  std::vector<db::Medium> in_range;
  for (const db::Medium& m : MediaOf(grid)) {
    // The range includes `from` and excludes `to`, so adjoining ranges do not share a medium.
    if (m.sort_order >= from && m.sort_order < to) in_range.push_back(m);
  }
  // Highest sort order first, whatever the order of the stored list.
  std::ranges::stable_sort(in_range, std::greater{}, &db::Medium::sort_order);
  return in_range;
}

std::optional<int64_t> FakeGridLibrary::GetSettingInt(const base::Context&, std::string_view key) {
  std::lock_guard lock(mu_);
  auto it = settings_.find(key);
  if (it == settings_.end()) return std::nullopt;
  try {
    size_t used = 0;
    const int64_t value = std::stoll(it->second, &used);
    // The whole text must be a number: "3x" converts to 3 but uses one of two characters, so it
    // counts as unset. Text without a number, or one too large, throws and ends the same way.
    if (used == it->second.size()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

base::Result<> FakeGridLibrary::SetSetting(const base::Context& ctx, std::string_view key,
                                           std::string_view value) {
  // The value is stored only when the hook and the context let the call through.
  BX_TRY(Enter(ctx, base::Sprintf("set %s %s", key, value)));
  SetSetting(key, value);
  return base::Ok();
}

db::GridGrouping FakeGridLibrary::GetGridGrouping(const base::Context&) {
  std::lock_guard lock(mu_);
  auto it = settings_.find("gridGrouping");
  if (it != settings_.end() && (it->second == "day" || it->second == "week")) return it->second;
  return "month";
}

int64_t FakeGridLibrary::GetGridColumnCount(const base::Context& ctx) {
  const auto count = GetSettingInt(ctx, "gridColumnCount");
  // A missing or unreadable setting gives 3, while a stored 9 gives 6 and a stored 0 gives 1.
  return count ? std::clamp<int64_t>(*count, 1, 6) : 3;
}

base::Result<> FakeGridLibrary::SetGridColumnCount(const base::Context& ctx, int64_t count) {
  const int64_t clamped = std::clamp<int64_t>(count, 1, 6);
  // Compared with the count in effect, so asking for 9 when it is 6, or for 3 when nothing is
  // stored, records no call.
  if (clamped == GetGridColumnCount(ctx)) return base::Ok();
  return SetSetting(ctx, "gridColumnCount", std::to_string(clamped));
}

std::optional<db::Medium> FakeGridLibrary::FindMediaById(const base::Context& ctx, int64_t id) {
  // The result has no room for an error, so a failed or cancelled call looks like a medium that
  // was not found.
  if (!Enter(ctx, base::Sprintf("find %d", id))) return std::nullopt;
  std::lock_guard lock(mu_);
  for (const auto& [key, media] : media_) {
    auto it = std::ranges::find(media, id, &db::Medium::id);
    // The first list that holds the id decides, so media in different lists need distinct ids to
    // be told apart here.
    if (it != media.end()) return *it;
  }
  return std::nullopt;
}

// Does not pass through Enter: it is not recorded, and neither the hook nor the context can stop
// it.
base::Result<db::User> FakeGridLibrary::FindUser(const base::Context&, int64_t id) {
  std::lock_guard lock(mu_);
  auto it = users_.find(id);
  if (it == users_.end()) return base::Error("no such user");
  return it->second;
}

std::vector<db::GridStructureRow> FakeGridLibrary::StructureOf(const std::vector<db::Medium>& media,
                                                               std::string_view grouping) {
  std::vector<db::GridStructureRow> rows;
  std::string bucket;
  for (size_t i = 0; i < media.size(); ++i) {
    const std::string key = BucketOf(media[i].ts, grouping);
    // The first medium always opens a section. Without the test on i, leading media without a time
    // would match the initially empty bucket and get no header.
    if (i > 0 && key == bucket) continue;
    bucket = key;
    // The index is the media before this one plus the headers before it: sections of 2 and 3 media
    // have their headers at 0 and 3.
    rows.push_back({.index = static_cast<int64_t>(i + rows.size()),
                    .timestamp = media[i].ts.value_or(base::Time()),
                    .total_count = 0});
  }
  // The total is known only after the last header: 5 media and 2 headers make 7 in each row.
  for (auto& row : rows) row.total_count = static_cast<int64_t>(media.size() + rows.size());
  return rows;
}

base::Result<std::vector<db::GridStructureRow>> FakeGridLibrary::GetGridStructure(
    const base::Context& ctx, const db::GridContext& grid, const db::GridGrouping& grouping) {
  BX_TRY(Enter(ctx, "structure " + grouping));
  std::vector<db::GridStructureRow> rows = StructureOf(MediaOf(grid), grouping);
  std::function<void(const db::GridContext&)> hook;
  {
    std::lock_guard lock(mu_);
    hook = structure_read_hook_;
  }
  // The rows are already built, so a hook that changes the media here leaves the caller with a
  // structure older than the library.
  if (hook) hook(grid);
  return rows;
}

base::Result<std::vector<db::Medium>> FakeGridLibrary::GetGridQueryMediaPage(
    const base::Context& ctx, const db::GridContext& grid, int64_t offset, int64_t limit) {
  BX_TRY(Enter(ctx, base::Sprintf("page %d+%d", offset, limit)));
  const std::vector<db::Medium> media = MediaOf(grid);
  const int64_t size = static_cast<int64_t>(media.size());
  // Both ends are clamped: with 5 media, offset 3 and limit 10 give the last two, and offset 9
  // gives none.
  const int64_t from = std::clamp<int64_t>(offset, 0, size);
  return std::vector<db::Medium>(media.begin() + from,
                                 media.begin() + std::clamp<int64_t>(from + limit, from, size));
}

base::Result<std::vector<db::Medium>> FakeGridLibrary::GetGridQueryMediaPageInSortOrderRange(
    const base::Context& ctx, const db::GridContext& grid, int64_t from, int64_t to, int64_t offset,
    int64_t limit) {
  // The text names only the local date on which the range starts, not its end.
  BX_TRY(Enter(ctx, base::Sprintf("range %s +%d %d", DateOfKey(from), offset, limit)));
  const std::vector<db::Medium> media = InSortRange(grid, from, to);
  const int64_t size = static_cast<int64_t>(media.size());
  const int64_t first = std::clamp<int64_t>(offset, 0, size);
  return std::vector<db::Medium>(media.begin() + first,
                                 media.begin() + std::clamp<int64_t>(first + limit, first, size));
}

std::vector<int64_t> FakeGridLibrary::VisualIndexes(const std::vector<db::Medium>& media,
                                                    std::string_view grouping) {
  const std::vector<db::GridStructureRow> rows = StructureOf(media, grouping);
  std::vector<int64_t> indexes;
  size_t section = 0;
  for (size_t i = 0; i < media.size(); ++i) {
    // A header's index less the headers before it is the position of its first medium. With
    // sections of 2 and 3 the second starts at 3 - 1 = 2, so the media get the indexes 1, 2, 4, 5
    // and 6.
    while (section < rows.size() &&
           rows[section].index - static_cast<int64_t>(section) <= static_cast<int64_t>(i)) {
      ++section;
    }
    indexes.push_back(static_cast<int64_t>(i + section));
  }
  return indexes;
}

base::Result<std::vector<int64_t>> FakeGridLibrary::GetGridMediaIDsInVisualRange(
    const base::Context& ctx, const db::GridContext& grid, const db::GridGrouping& grouping,
    int64_t start, int64_t end) {
  // The second number is the end of the range, not a length as in the page calls.
  BX_TRY(Enter(ctx, base::Sprintf("ids visual %d+%d", start, end)));
  const std::vector<db::Medium> media = MediaOf(grid);
  const std::vector<int64_t> indexes = VisualIndexes(media, grouping);
  std::vector<int64_t> ids;
  for (size_t i = 0; i < media.size(); ++i) {
    // Header positions yield no id: with sections of 2 and 3, the range from 0 to 4 returns two
    // ids.
    if (indexes[i] >= start && indexes[i] < end) ids.push_back(media[i].id);
  }
  return ids;
}

base::Result<std::vector<int64_t>> FakeGridLibrary::GetGridQueryMediaIDsInSortOrderRange(
    const base::Context& ctx, const db::GridContext& grid, int64_t from, int64_t to) {
  BX_TRY(Enter(ctx, "ids range " + DateOfKey(from)));
  std::vector<int64_t> ids;
  for (const db::Medium& m : InSortRange(grid, from, to)) ids.push_back(m.id);
  return ids;
}

base::Result<std::optional<int64_t>> FakeGridLibrary::GetGridMediaVisualIndex(
    const base::Context& ctx, const db::GridContext& grid, const db::GridGrouping& grouping,
    int64_t media_id) {
  BX_TRY(Enter(ctx, base::Sprintf("visual index %d", media_id)));
  const std::vector<db::Medium> media = MediaOf(grid);
  const std::vector<int64_t> indexes = VisualIndexes(media, grouping);
  for (size_t i = 0; i < media.size(); ++i) {
    if (media[i].id == media_id) return std::optional<int64_t>(indexes[i]);
  }
  // A medium outside this grid is a success with an empty value, which callers can tell from a
  // failed call.
  return std::optional<int64_t>();
}

}  // namespace brendolax::viewmodels::testing
