// The Radu export layout keeps, beside the media of a folder, a folder "metadata" with
// one JSON file per medium (the medium's file name and ".json") holding its capture
// time, position and description. Reading it fills the gaps of the medium's metadata
// record when it is imported.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/api/media_metadata.h"

namespace brendolax::sync {

// The longest description taken from a sidecar, in bytes.
inline constexpr size_t kMaxRaduDescriptionBytes = 2000;

// Where the sidecar of the file at `local_reference` (a slash-separated path) lies.
std::string RaduSidecarPath(std::string_view local_reference);

// Changes `meta` from the sidecar of the file at `local_reference`, when there is one:
// an earlier capture time (only when the whole sidecar decoded), a position when the
// record has none and the sidecar's has no zero in it, and a description that is not
// empty. Every failure is silent and changes nothing of what failed; `name` is for the
// process's log only.
void ApplyRaduSidecar(std::string_view local_reference, std::string_view name,
                      api::MediaMetaData& meta);

}  // namespace brendolax::sync
