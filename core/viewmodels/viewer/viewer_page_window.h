// The pages the viewer keeps around the medium it shows: at most nine, weighted towards
// the direction of travel so that the shell can swipe without waiting, and the order in
// which their large representations are prefetched, nearest first in that direction.
//
// Media indexes count media only, 0 being the newest; directions are +1 towards higher
// visual indexes, -1 towards lower ones and 0 for an opening or a jump.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/context.h"
#include "core/viewmodels/grid/grid_delegate.h"
#include "viewmodels.pb.h"

namespace brendolax::viewmodels {

// One page of the window: the medium and what the shell draws for it.
struct ViewerPage {
  int64_t id = 0;
  ViewerPageItem page;
};

// The most pages a window holds.
inline constexpr int64_t kMaxViewerPages = 9;

// Media kept before and after the current one: 4 and 4 without direction, 2 behind and
// 8 ahead when moving, of which the window keeps the first nine.
struct ViewerWindowShape {
  int64_t before = 0;
  int64_t after = 0;
};
ViewerWindowShape ViewerWindowShapeFor(int direction);

// The nearest media before and after a position; zeros where there is none.
struct ViewerNeighbours {
  int64_t prev_id = 0;
  int64_t prev_visual = 0;
  int64_t next_id = 0;
  int64_t next_visual = 0;
};

// The page of a medium: its page source, flags and square preview from the delegate
// (three calls, in that order). Without a delegate a loading page of `media_type`.
ViewerPage BuildViewerPageItem(GridDelegate* delegate, int64_t id, int64_t media_index,
                               bool blur_hidden, int64_t media_type);

// The medium at `media_index` first, then the side ahead (the next ones for a direction
// of 0) nearest first, then the side behind; positions without a page, and pages of id 0,
// are skipped.
std::vector<int64_t> ViewerPrefetchIDsFromPageItems(const std::vector<ViewerPage>& pages,
                                                    int64_t media_index, int direction);

// Asks the delegate to prefetch each id once, in order, on the calling thread; stops as
// soon as `ctx` has ended, so that a newer navigation stops an older one's prefetch.
void PrefetchViewerMediaWithContext(const base::Context& ctx, GridDelegate* delegate,
                                    const std::vector<int64_t>& ids);

}  // namespace brendolax::viewmodels
