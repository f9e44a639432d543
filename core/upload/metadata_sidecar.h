// What the import needs of an export sidecar that another tool left beside a
// medium: a reader that fills gaps of the medium's metadata record (time,
// position, description) from the sidecar, and leaves the record alone when
// there is none or it cannot be read.
#pragma once

#include "core/api/media_metadata.h"
#include "core/platform/records.h"

namespace brendolax::upload {

class MetadataSidecar {
 public:
  virtual ~MetadataSidecar() = default;
  // `item` is the medium as the platform found it, at its own reference.
  virtual void Apply(const platform::LocalMediaItem& item, api::MediaMetaData& record) = 0;
};

}  // namespace brendolax::upload
