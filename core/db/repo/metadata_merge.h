// Carrying what the local indexers added to a medium's metadata record into the record
// the service sends for it, so that a pull never drops local labels or faces.
#pragma once

#include "core/api/media_metadata.h"

namespace brendolax::db {

// Appends to `incoming` the search labels of `local` it lacks (by id), then the faces of
// `local` whose id none of its faces has; a face on both sides keeps the incoming
// version. Nothing else of `local` is taken.
void KeepLocalLabelsAndFaces(const api::MediaMetaData& local, api::MediaMetaData& incoming);

}  // namespace brendolax::db
