// The counters of one pull of the media stream.
#pragma once

#include <cstdint>
#include <string>

namespace brendolax::sync {

struct RemoteSyncStats {
  int64_t updated = 0;         // stored media whose version changed and were updated
  int64_t deleted = 0;         // stored media the service marks deleted
  int64_t added = 0;           // media the pull tried to insert
  int64_t items_received = 0;  // items on all pages
  int64_t failed = 0;          // items that could not be opened or decoded
  int64_t faces_added = 0;
  int64_t labels_added = 0;  // label-medium relations inserted

  // "Added: %d, Deleted: %d, Updated: %d, Recieved: %d, Failed: %d, Faces: %d, Labels: %d"
  // (spelled as the log lines have always had it).
  std::string String() const;
  // Whether a medium was added, updated or deleted.
  bool HasChanges() const { return updated > 0 || deleted > 0 || added > 0; }
};

}  // namespace brendolax::sync
