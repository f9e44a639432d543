// What a Takeout import hands its results to: progress, the albums, each
// medium, and what failed. Called on the import's thread, one call at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/api/media_metadata.h"
#include "core/base/error.h"
#include "core/platform/records.h"
#include "core/takeout/records.h"

namespace brendolax::takeout {

class GoogleTakeoutImporter {
 public:
  virtual ~GoogleTakeoutImporter() = default;

  // The base name of a match group whose import failed, the full path of a
  // matched entry that is no medium, the full path of a sidecar that could
  // not be read whole (its medium was imported with what could be read), or
  // the full path of an album file that could not be read (its media were
  // imported without the album).
  virtual void FailedImport(const std::string& what) = 0;
  // The named albums, before any medium arrives.
  virtual base::Result<> ImportCollectionsFromTakeout(const std::vector<AlbumInfo>& albums) = 0;
  // One medium, with the record from its sidecar (none without one), the names
  // of its albums and a running count. A failure ends the import.
  virtual base::Result<> ImportTakeout(const std::optional<api::MediaMetaData>& metadata,
                                       const platform::LocalMediaItem& item,
                                       const std::vector<std::string>& albums, int64_t counter) = 0;
  // Progress of the scan and of the matching.
  virtual void SetTakeoutProgress(int64_t done, int64_t total, const std::string& text) = 0;
  // The number of match groups about to be imported.
  virtual void TotalImportTakeout(int64_t total) = 0;
};

}  // namespace brendolax::takeout
