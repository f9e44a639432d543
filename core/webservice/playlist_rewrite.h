// HLS playlists as the service sends them, rewritten for a local player: every entry
// points back at the local web service and carries its token, and the target duration
// covers the longest segment, which some players insist on.
//
// The cache keeps the service's own text and the rewrite runs on every answer, so a
// cached playlist stays valid when the port and the token change with the next run.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::webservice {

struct PlaylistAddresses {
  std::string service_base_url;  // the service client's base address
  std::string own_base_url;      // this service's
  std::string token;
};

// When the text does not hold the service's base address, this service's base address
// goes in front of every "/api/v1"; otherwise it replaces each of the service's. Then
// "&token=<token>" follows every "&chunk=<digits>", and the target duration is
// normalised.
std::string RewritePlaylist(std::string_view text, const PlaylistAddresses& addresses);

// Every "#EXT-X-TARGETDURATION:" line (with the blanks and line breaks after it up to
// the end of a line) becomes the smallest whole number of seconds not below the longest
// "#EXTINF:<seconds>," line. Unchanged without such segment lines, or when none is
// above 0; a segment line with a title after the comma does not count.
std::string NormalizeHlsPlaylist(std::string_view text);

}  // namespace brendolax::webservice
