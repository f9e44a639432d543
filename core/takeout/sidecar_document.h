// The parts of a sidecar's JSON that its decoding reads, parsed without building the
// rest: a sidecar is mostly titles, addresses, views and origins that no import uses, and
// the library's parser spent most of the whole run's time on them.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::takeout {

// The document of `text` with only the keys a sidecar's decoding reads, plain or under
// "albumData": the times with their "timestamp", "geoDataExif" with its "latitude" and
// "longitude", "description" and "favorited", each kept whole. The whole text is still
// checked as one JSON value. Plain text, as Takeout writes it, is read by a scan of our
// own; anything else (an escape "\u", an error, a deep nesting, a number out of range)
// goes to the JSON library, so that the result and the error are always the library's.
base::Result<nlohmann::json> ParseSidecarDocument(std::string_view text);

// The same document, parsed by the JSON library alone.
base::Result<nlohmann::json> ParseSidecarDocumentByLibrary(std::string_view text);

}  // namespace brendolax::takeout
