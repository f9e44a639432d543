/*
 * Formats the counters as one line of text; the arguments follow the order of the words, which
 * differs from the field order in the struct.
 */
#include "core/sync/remote_sync_stats.h"

#include "core/base/format.h"

namespace brendolax::sync {

std::string RemoteSyncStats::String() const {
  return base::Sprintf(
      "Added: %d, Deleted: %d, Updated: %d, Recieved: %d, Failed: %d, Faces: %d, "
      "Labels: %d",
      added, deleted, updated, items_received, failed, faces_added, labels_added);
}

}  // namespace brendolax::sync
