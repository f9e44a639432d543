// The JSON sidecar Takeout writes beside each medium, plain or wrapped in an
// object under "albumData": the capture time, other times, the position, the
// description and the favourite flag.
//
// A key whose value cannot be read is skipped and named in the result, and the
// rest is still used: one broken key must not cost the medium its import, nor
// the import the media after it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/api/media_metadata.h"
#include "core/base/error.h"
#include "core/platform/records.h"
#include "core/takeout/archives.h"

namespace brendolax::takeout {

// Descriptions longer than this many bytes are cut.
inline constexpr size_t kMaxDescriptionBytes = 2000;

struct SidecarMetadata {
  // Only the capture time (UTC), the position and the description are set.
  api::MediaMetaData record;
  std::vector<std::string> skipped_keys;  // present, but holding no readable value
};

// Decodes a sidecar's text. Sets the item's DateAdded (RFC 3339, UTC) when the
// time comes from "creationTime" or "date" rather than "photoTakenTime", and
// Liked when the medium is a favourite. Control bytes are dropped first:
// Takeout leaves raw line breaks inside texts. Fails only when the text is no
// JSON object.
base::Result<SidecarMetadata> DecodeSidecar(std::string_view text, platform::LocalMediaItem& item);

// Reads the sidecar at a full path (archive path, "/", entry name) through the
// run's archives and decodes it. Fails when it cannot be read, holds more than
// kMaxMetadataBytes, or is no JSON object.
base::Result<SidecarMetadata> GetMetadataFromJson(ArchiveSet& archives,
                                                  platform::LocalMediaItem& item,
                                                  std::string_view full_path);

}  // namespace brendolax::takeout
