/*
 * Turns a phone's item, from a scan page or from the bridge, into the one request type the intake
 * takes.
 */
#include "core/intake/intake_request.h"

#include "bridge.pb.h"
#include "platform.pb.h"

namespace brendolax::intake {

namespace {

// A template because the two record classes are unrelated types that share accessor names. Fields
// not named here, metadata and imported, keep their defaults.
template <class Record>
IntakeRequest FromRecord(const Record& item) {
  return IntakeRequest{.local_reference = item.uri(),
                       .file_name = item.name(),
                       .date_time = item.timestamp(),
                       .media_type = static_cast<int64_t>(item.type()),
                       .collections = {item.collections().begin(), item.collections().end()},
                       .hidden = item.hidden(),
                       .liked = item.liked()};
}

}  // namespace

// A null pointer becomes an error, never an empty request.
base::Result<IntakeRequest> RequestOf(const ::platform::LocalMediaItemData* item) {
  if (!item) return base::Error("platform local media item is nil");
  return FromRecord(*item);
}

base::Result<IntakeRequest> RequestOf(const ::bridge::LocalMediaItem* item) {
  if (!item) return base::Error("local media bridge item is nil");
  return FromRecord(*item);
}

}  // namespace brendolax::intake
