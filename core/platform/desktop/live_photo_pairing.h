// Live photos among the items of a folder scan: a photo and a video in one folder whose
// names pair and whose content identifiers match become one item, the photo marked as
// a live photo and the video left out.
#pragma once

#include <vector>

#include "core/platform/records.h"

namespace brendolax::platform {

// Names pair when their stems (without extension and one trailing "_3") are equal byte
// for byte and the name begins with "IMG_" or its stem is a UUID (optionally followed
// by "_" and digits); other names never pair. At most one pair forms per folder and
// stem. The remaining items keep their order. Identifiers are read only for names that
// pair, so a scan without such names opens no file and starts no process here.
void MarkAndFilterFilenameLivePhotos(std::vector<LocalMediaItem>& items);

}  // namespace brendolax::platform
