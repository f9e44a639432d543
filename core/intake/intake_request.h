// One item offered to the library, as every entry point of the intake hands it
// over: a folder scan's file, a file named on the command line, a phone's
// library item (from a scan page or a shell's bridge record) or an entry of a
// Takeout archive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/api/media_metadata.h"
#include "core/base/error.h"

namespace platform {
class LocalMediaItemData;
}
namespace bridge {
class LocalMediaItem;
}

namespace brendolax::intake {

struct IntakeRequest {
  std::string local_reference;  // the host's identifier of the file, unique among media
  std::string file_name;        // may be empty
  std::string date_time;        // RFC 3339; a text that does not parse means no time
  int64_t media_type = 0;       // 0 photo, 1 video, 2 live or motion photo, stored as given
  // The first is the item's bucket; one empty name counts as none.
  std::vector<std::string> collections;
  std::optional<api::MediaMetaData> metadata;  // what the caller knows already
  bool imported = false;                       // an entry of a Takeout archive
  bool hidden = false;
  bool liked = false;
};

// The seven fields of a scan page's item or a shell's record; "platform local
// media item is nil" and "local media bridge item is nil" for none.
base::Result<IntakeRequest> RequestOf(const ::platform::LocalMediaItemData* item);
base::Result<IntakeRequest> RequestOf(const ::bridge::LocalMediaItem* item);

}  // namespace brendolax::intake
