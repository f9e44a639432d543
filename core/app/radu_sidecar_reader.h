// The import's reader of the metadata files that the Radu export layout keeps beside a
// folder's media.
#pragma once

#include "core/upload/metadata_sidecar.h"

namespace brendolax::app {

class RaduSidecarReader final : public upload::MetadataSidecar {
 public:
  void Apply(const platform::LocalMediaItem& item, api::MediaMetaData& record) override;
};

}  // namespace brendolax::app
