// The calendar buckets of the timeline grid's sections and their header texts, in the
// process's local time zone, the zone in which the repository cuts the sections.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/time.h"
#include "core/i18n/translations.h"
#include "viewmodels.pb.h"

namespace brendolax::viewmodels {

struct TimeRange {
  base::Time start;  // local midnight that opens the bucket
  base::Time end;    // exclusive: the midnight that opens the next one
};

// The local day ("day"), ISO week from Monday ("week") or month (any other grouping)
// holding `t`. Calendar days are added in local time, so a day with a daylight-saving
// change lasts 23 or 25 hours.
TimeRange GridGroupingTimeRange(std::string_view grouping, const base::Time& t);

// The sort keys of the media captured in that bucket: low <= key < high.
struct SortOrderRange {
  int64_t low = 0;
  int64_t high = 0;
};
SortOrderRange GridGroupingSortOrderRange(std::string_view grouping, const base::Time& t);

// The header of the section holding `t`, from the current language's texts: "CW 1, 2025"
// (ISO week and week-based year), "Monday, 05.02.2024" or "February 2024".
std::string FormatHeaderLabelForGrouping(const i18n::Translations& translations,
                                         ::GridGrouping grouping, const base::Time& t);

}  // namespace brendolax::viewmodels
