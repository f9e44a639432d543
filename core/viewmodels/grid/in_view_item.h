// How a media row becomes the tile the shell draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/db/queries/medium.h"
#include "core/viewmodels/grid/grid_delegate.h"
#include "core/viewmodels/grid/grid_repository.h"
#include "viewmodels.pb.h"

namespace brendolax::viewmodels {

// The tile's icon for an upload state: -6 IGNORED, -4 PROCESSING, -3 UPLOADING,
// -2 INDEXING, any other state of 0 or less NOT_UPLOADED, above 0 UPLOADED.
InViewItemIcon StatusToInViewItemIcon(int64_t state);

// The overlay of a medium in a passing upload state, which the repository never
// stores: every tile built for the medium shows it until a lasting state is reported.
struct GridUploadState {
  InViewItemIcon icon = UPLOADED;
  int32_t upload_progress = -1;  // percent, or -1 without one
};
using GridUploadStates = std::unordered_map<int64_t, GridUploadState>;

void ApplyUploadStateToInViewItem(InViewItem& item, const GridUploadState& state);

// The overlay of a passing state (-4 PROCESSING, -3 UPLOADING, -2 INDEXING, each without
// a percentage); nothing for a lasting one.
std::optional<GridUploadState> TransientUploadStateForMediaState(int64_t state);

// The share of `total` bytes uploaded, in whole percent from 0 to 100; nothing for a
// total of 0 or less.
std::optional<int32_t> UploadProgressPercent(int64_t uploaded, int64_t total);

// What a tile reads of the grid, taken under the grid's lock (the overlays too, or a
// copy of them made there).
struct TileSettings {
  std::optional<int64_t> user_id;  // the account's id; absent while none is stored
  bool blur_hidden = true;
  GridDelegate* delegate = nullptr;  // gives the thumbnail's address
  const GridUploadStates* upload_states = nullptr;
  GridRepository* repo = nullptr;  // reads the owners of shared media
};

// True for the user's own media: no owner, or the owner is the current user.
bool MediaOwnedByUser(std::optional<int64_t> user_id, const db::Medium& medium);

// The initials of the user who shared the medium; "" for the user's own media, without
// a repository or when the owner cannot be read.
std::string OwnerInitialsForMedia(std::optional<int64_t> user_id, GridRepository* repo,
                                  const db::Medium& medium);

// Overwrites the tile's fields from the medium at visual index `index`. Without a
// delegate the thumbnail address stays as it was (empty on a new tile).
void PopulateInViewItem(InViewItem& item, int64_t index, bool selected,
                        const TileSettings& settings, const db::Medium& medium);

}  // namespace brendolax::viewmodels
