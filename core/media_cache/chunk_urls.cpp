/*
 * Turns a playlist into a list of addresses by walking it line by line, and joins an address path
 * to a base URL. The parser returns URIs as they stand; only the joining step checks where they
 * lead.
 */
#include "core/media_cache/chunk_urls.h"

#include <re2/re2.h>

#include "core/api/url.h"
#include "core/base/format.h"

namespace brendolax::media_cache {

using base::Errorf;
using base::Result;

namespace {

constexpr size_t kMaxLineBytes = 64 * 1024;

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // A non-blank byte exists here, so the last search cannot fail; " a\r" gives first 1, last 1,
  // length 1.
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

Result<std::vector<std::string>> ParseChunkUrls(std::string_view playlist) {
  static const RE2 kMapUri(R"re(#EXT-X-MAP:URI="([^"]+)")re");
  std::vector<std::string> addresses;
  while (!playlist.empty()) {
    const size_t end = playlist.find('\n');
    const std::string_view raw = playlist.substr(0, end);
    // Without the npos case, npos + 1 would wrap to 0 and the last line would be read again
    // forever.
    playlist = end == std::string_view::npos ? std::string_view{} : playlist.substr(end + 1);
    // Measured before trimming and without the newline: 65536 bytes pass, 65537 fail, tags
    // included.
    if (raw.size() > kMaxLineBytes) return base::Error("playlist line longer than 64 KiB");
    const std::string_view line = Trim(raw);
    if (line.starts_with("#EXT-X-MAP:")) {
      std::string uri;
      if (RE2::PartialMatch(line, kMapUri, &uri)) addresses.push_back(std::move(uri));
      continue;
    }
    if (line.empty() || line.starts_with("#")) continue;
    addresses.emplace_back(line);
  }
  if (addresses.empty()) return base::Error("no chunk URLs found");
  return addresses;
}

Result<std::string> ChunkAddress(std::string_view base_url, std::string_view path) {
  if (!path.starts_with("/") || path.starts_with("//"))
    return Errorf("chunk address %q is no path on the service", path);
  std::string address = std::string(base_url) + std::string(path);
  const api::Origin base = BX_TRY(api::OriginOf(base_url));
  auto origin = api::OriginOf(address);
  // An address that does not parse is refused like one with another origin.
  if (!origin || *origin != base) return Errorf("chunk address %q leaves the service", path);
  return address;
}

}  // namespace brendolax::media_cache
