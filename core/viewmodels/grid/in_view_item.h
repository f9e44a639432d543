// How a media row becomes the tile the shell draws.
#pragma once

#include <cstdint>
#include <optional>

#include "core/db/medium.h"
#include "core/viewmodels/grid/grid_delegate.h"
#include "viewmodels.pb.h"

namespace brendolax::viewmodels {

// The tile's icon for an upload state: -6 IGNORED, -4 PROCESSING, -3 UPLOADING,
// -2 INDEXING, any other state of 0 or less NOT_UPLOADED, above 0 UPLOADED.
InViewItemIcon StatusToInViewItemIcon(int64_t state);

// What a tile reads of the grid, taken under the grid's lock.
struct TileSettings {
  std::optional<int64_t> user_id;  // the account's id; absent while none is stored
  bool blur_hidden = true;
  GridDelegate* delegate = nullptr;  // gives the thumbnail's address
};

// Overwrites the tile's fields from the medium at visual index `index`. Without a
// delegate the thumbnail address stays as it was (empty on a new tile).
void PopulateInViewItem(InViewItem& item, int64_t index, bool selected,
                        const TileSettings& settings, const db::Medium& medium);

}  // namespace brendolax::viewmodels
