// The segment addresses of a video representation's HLS playlist, and the full
// address of each on the service. A playlist is the service's reply, so a line may not
// lead anywhere but to a path on the service itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace brendolax::media_cache {

// The initialisation segment of an "#EXT-X-MAP:URI=" line and every line that is no
// comment or tag, trimmed, in playlist order; "no chunk URLs found" when there is none.
// A line over 64 KiB fails.
base::Result<std::vector<std::string>> ParseChunkUrls(std::string_view playlist);

// The base address followed by `path`, which must start with a single "/"; the result
// must reach the base address' own scheme, host and port.
base::Result<std::string> ChunkAddress(std::string_view base_url, std::string_view path);

}  // namespace brendolax::media_cache
