#include "core/db/repo/timeline_sections.h"

#include <string>

#include "core/db/sql/zone_offset_cache.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {

namespace {

constexpr int64_t kHour = 3600;

}  // namespace

void TimelineSectionTally::Add(std::string_view key, int64_t media, int64_t newest) {
  // Hours come in order, so one section takes many in a row.
  if (last_ == tallies_.end() || last_->first != key) {
    last_ = tallies_.find(key);
    if (last_ == tallies_.end()) last_ = tallies_.emplace(std::string(key), Tally{0, newest}).first;
  }
  last_->second.media += media;
  if (newest > last_->second.newest) last_->second.newest = newest;
}

bool TimelineSectionTally::AddHour(const TimelineHour& hour) {
  if (hour.hour == kUndatedHour) {
    Add("", hour.media, 0);
    return true;
  }
  const int64_t first = hour.hour * kHour, last = first + kHour - 1;
  // The sort key holds the second, so the newest key of the hour lies in its range.
  const base::Time newest = utils::SortOrderTime(hour.newest);
  if (newest.Unix() < first || newest.Unix() > last) return false;
  // With one offset throughout, local time runs on with the hour: a key that is the
  // same at both ends is the key of every second between.
  if (CachedLocalOffsetAt(first) != CachedLocalOffsetAt(last)) return false;
  const std::string key(bucketer_.KeyAt(first));
  if (bucketer_.KeyAt(last) != key) return false;
  Add(key, hour.media, hour.newest);
  return true;
}

void TimelineSectionTally::AddMedium(std::string_view ts, int64_t sort_order) {
  Add(bucketer_.Key(ts).value_or(""), 1, sort_order);
}

std::vector<TimelineSection> TimelineSectionTally::Sections() const {
  std::vector<TimelineSection> sections;
  sections.reserve(tallies_.size());
  for (auto it = tallies_.rbegin(); it != tallies_.rend(); ++it) {
    const bool undated = it->first.empty();
    sections.push_back(
        {.media = it->second.media,
         .anchor = undated ? base::Time() : utils::SortOrderTime(it->second.newest)});
  }
  return sections;
}

}  // namespace brendolax::db
