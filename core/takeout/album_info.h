// The metadata file of an album folder: a JSON object whose "title" names the
// album and whose "date" time object dates it. Other keys (description,
// sharing, places) are not read.
#pragma once

#include <string_view>

#include "core/base/error.h"
#include "core/base/time.h"
#include "core/takeout/records.h"

namespace brendolax::takeout {

// The time of a Takeout time object's "timestamp" text, decimal Unix seconds,
// in the local zone; the zero time for 0 and for a text that is no integer.
base::Time TimeObjectTime(std::string_view timestamp);

// Fails when the text is no JSON object or a read key has the wrong kind of
// value.
base::Result<AlbumInfo> DecodeAlbumInfo(std::string_view text);

}  // namespace brendolax::takeout
