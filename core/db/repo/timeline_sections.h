// The timeline's sections summed from its media counted per hour of capture (the
// timeline_hours table): an hour whose media all fall in one local day, week or month adds
// its count whole. An hour that the section boundary cuts, which happens in zones whose
// offset is not one of whole hours or around a change of offset, is added medium by
// medium, as the scan of every medium would, by the caller that reads its media.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/time.h"
#include "core/db/sql/grid_bucket.h"
#include "core/db/sql/timeline_hour.h"

namespace brendolax::db {

struct TimelineHour {
  int64_t hour = 0;    // Unix hour, or kUndatedHour (timeline_hour.h)
  int64_t media = 0;   // how many
  int64_t newest = 0;  // the largest sort key among them
};

struct TimelineSection {
  int64_t media = 0;
  // The second of the section's newest sort key; zero for the undated.
  base::Time anchor;
};

class TimelineSectionTally {
 public:
  explicit TimelineSectionTally(std::string_view grouping) : bucketer_(grouping) {}

  // Adds the hour whole and returns true, or adds nothing and returns false when its
  // media may fall in two sections or its newest key is not of that hour.
  bool AddHour(const TimelineHour& hour);
  // One medium of an hour not added whole: its stored capture time and sort key.
  void AddMedium(std::string_view ts, int64_t sort_order);

  // Newest section first, the undated last.
  std::vector<TimelineSection> Sections() const;

 private:
  struct Tally {
    int64_t media = 0;
    int64_t newest = 0;
  };
  void Add(std::string_view key, int64_t media, int64_t newest);

  GridBucketer bucketer_;
  // By key; the undated under "", which sorts before every other.
  std::map<std::string, Tally, std::less<>> tallies_;
  std::map<std::string, Tally, std::less<>>::iterator last_ = tallies_.end();
};

}  // namespace brendolax::db
