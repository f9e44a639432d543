/*
 * Passes an item's local reference and name to sync::ApplyRaduSidecar, together with the record to
 * change.
 */
#include "core/app/radu_sidecar_reader.h"

#include "core/sync/radu_sidecar.h"

namespace brendolax::app {

void RaduSidecarReader::Apply(const platform::LocalMediaItem& item, api::MediaMetaData& record) {
  sync::ApplyRaduSidecar(item.LocalReference, item.Name, record);
}

}  // namespace brendolax::app
