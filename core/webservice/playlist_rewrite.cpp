/*
 * Turns the service's playlist text into one a local player can follow. RewritePlaylist first
 * redirects the addresses, then appends the token to chunk parameters, and passes the result to
 * NormalizeHlsPlaylist, which can also be called alone. The compiled patterns are the only shared
 * state and are not changed after construction.
 */
#include "core/webservice/playlist_rewrite.h"

#include <re2/re2.h>

#include <charconv>
#include <cmath>

#include "core/base/format.h"

namespace brendolax::webservice {

namespace {

// In multi-line mode ^ and $ match at each line, while \s also matches line breaks. The target
// pattern therefore swallows blank lines after it but leaves the last line break in place.
struct PlaylistPatterns {
  RE2 target_duration{R"((?m)^#EXT-X-TARGETDURATION:\d+\s*$)"};
  RE2 segment{R"((?m)^#EXTINF:([0-9.]+),\s*$)"};
  RE2 chunk_parameter{"&chunk=[0-9]+"};
};

// Compiled once, on first use; the language makes that initialisation thread-safe, which matters
// as handlers run in parallel.
const PlaylistPatterns& Patterns() {
  static const PlaylistPatterns patterns;
  return patterns;
}

// `from` must not be empty, or the search would never advance. Inserted text is not searched
// again, so `to` may contain `from`, as it does for "/api/v1".
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (size_t start = 0;;) {
    const size_t at = text.find(from, start);
    if (at == std::string_view::npos) {
      out.append(text.substr(start));
      return out;
    }
    out.append(text.substr(start, at - start)).append(to);
    start = at + from.size();
  }
}

}  // namespace

std::string RewritePlaylist(std::string_view text, const PlaylistAddresses& addresses) {
  std::string out;
  if (addresses.service_base_url.empty() ||
      text.find(addresses.service_base_url) == std::string_view::npos) {
    out = ReplaceAll(text, "/api/v1", addresses.own_base_url + "/api/v1");
  } else {
    out = ReplaceAll(text, addresses.service_base_url, addresses.own_base_url);
  }
  // The token is letters and digits only, so it cannot be read as a rewrite group.
  RE2::GlobalReplace(&out, Patterns().chunk_parameter, "\\0&token=" + addresses.token);
  return NormalizeHlsPlaylist(out);
}

std::string NormalizeHlsPlaylist(std::string_view text) {
  const PlaylistPatterns& p = Patterns();
  double longest = 0;
  re2::StringPiece rest(text.data(), text.size());
  std::string seconds;
  while (RE2::FindAndConsume(&rest, p.segment, &seconds)) {
    double value = 0;
    const auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    // The whole text must parse: "1.2.3" stops after 1.2 and is skipped.
    if (ec == std::errc() && end == seconds.data() + seconds.size()) {
      longest = std::max(longest, value);
    }
  }
  std::string out(text);
  if (!(longest > 0)) return out;
  const auto target = static_cast<int64_t>(std::ceil(longest));
  RE2::GlobalReplace(&out, p.target_duration, base::Sprintf("#EXT-X-TARGETDURATION:%d", target));
  return out;
}

}  // namespace brendolax::webservice
