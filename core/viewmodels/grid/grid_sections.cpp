/*
 * Turns visual positions and scrollbar fractions into sections by binary search over anchors
 * sorted by index. The fraction and range lookups both go through SectionPositionForIndex, so they
 * share its clamping and its empty answer for no anchors or a total below one. No state is kept
 * here, so the anchors and the total passed in must describe the same grid.
 */
#include "core/viewmodels/grid/grid_sections.h"

#include <algorithm>
#include <cmath>

namespace brendolax::viewmodels {

::GridGrouping ToProtoGridGrouping(std::string_view grouping) {
  if (grouping == "day") return GRID_GROUPING_DAY;
  if (grouping == "week") return GRID_GROUPING_WEEK;
  return GRID_GROUPING_MONTH;
}

std::string_view ToRepoGridGrouping(::GridGrouping grouping) {
  switch (grouping) {
    case GRID_GROUPING_WEEK:
      return "week";
    case GRID_GROUPING_DAY:
      return "day";
    default:
      return "month";
  }
}

std::optional<size_t> SectionPositionForIndex(GridAnchors anchors, int64_t total, int64_t i) {
  if (anchors.empty() || total < 1) return std::nullopt;
  i = std::clamp<int64_t>(i, 0, total - 1);
  const auto after =
      std::upper_bound(anchors.begin(), anchors.end(), i,
                       [](int64_t v, const GridSectionAnchor& a) { return v < a.index; });
  const size_t pos = static_cast<size_t>(after - anchors.begin());
  // The search stops at the first header past i, so the section is the one before it: with headers
  // at 0, 40 and 70, i = 40 gives pos 2 and section 1.
  return pos == 0 ? 0 : pos - 1;
}

ScrollbarTarget ResolveScrollbarTarget(GridAnchors anchors, int64_t total, double fraction) {
  if (anchors.empty() || total < 1) return {};
  // NaN from a shell counts as the top.
  const double f = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
  // Scaling by total - 1 makes fraction 1 land on the last position, not one past it.
  const int64_t index = static_cast<int64_t>(std::round(f * static_cast<double>(total - 1)));
  const auto pos = SectionPositionForIndex(anchors, total, index);
  if (!pos) return {};
  return {index, anchors[*pos].label};
}

std::optional<SectionRange> ResolveSectionRange(GridAnchors anchors, int64_t total, int64_t i) {
  const auto pos = SectionPositionForIndex(anchors, total, i);
  if (!pos) return std::nullopt;
  const int64_t start = anchors[*pos].index;
  // The last section has no following header, so the total closes it.
  const int64_t end = *pos + 1 < anchors.size() ? anchors[*pos + 1].index : total;
  if (start >= end) return std::nullopt;
  return SectionRange{start, end};
}

}  // namespace brendolax::viewmodels
