// The sections of a timeline grid and the lookups over them.
//
// Positions are visual indexes: the header of the newest section is 0, its media follow,
// then the next header, and so on; the total counts media and headers. Anchors are in
// ascending index (and media offset), the first at index 0.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/time.h"
#include "viewmodels.pb.h"

namespace brendolax::viewmodels {

struct GridSectionAnchor {
  int64_t index = 0;         // visual index of the section's header
  int64_t media_offset = 0;  // media before the section: index minus the earlier headers
  std::string label;         // the header text for the grouping
  base::Time ts;             // the newest capture time in the section

  friend bool operator==(const GridSectionAnchor&, const GridSectionAnchor&) = default;
};

using GridAnchors = std::span<const GridSectionAnchor>;

// "day" gives DAY, "week" WEEK, any other text MONTH.
::GridGrouping ToProtoGridGrouping(std::string_view grouping);
// WEEK gives "week", DAY "day", any other value "month".
std::string_view ToRepoGridGrouping(::GridGrouping grouping);

// The position in `anchors` of the section holding visual index `i` (clamped into the
// grid), or nothing without anchors or positions.
std::optional<size_t> SectionPositionForIndex(GridAnchors anchors, int64_t total, int64_t i);

// Where a scrollbar fraction points: the index (halves away from zero) and its
// section's label; index 0 and "" for an empty grid.
struct ScrollbarTarget {
  int64_t index = 0;
  std::string label;

  friend bool operator==(const ScrollbarTarget&, const ScrollbarTarget&) = default;
};
ScrollbarTarget ResolveScrollbarTarget(GridAnchors anchors, int64_t total, double fraction);

// The visual range [start, end) of the section holding `i`, its header included; nothing
// when there is no such section or it is empty.
struct SectionRange {
  int64_t start = 0;
  int64_t end = 0;

  friend bool operator==(const SectionRange&, const SectionRange&) = default;
};
std::optional<SectionRange> ResolveSectionRange(GridAnchors anchors, int64_t total, int64_t i);

}  // namespace brendolax::viewmodels
