#include "core/sharing/share_link.h"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/base/format.h"

namespace brendolax::sharing {

namespace {

struct UrlFree {
  void operator()(CURLU *url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlFree>;

base::Result<Url> ParseUrl(std::string_view text) {
  Url url(curl_url());
  if (!url) return base::Error("parse url: out of memory");
  const std::string copy(text);
  const CURLUcode rc =
      curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME);
  // The text is not repeated: a share link carries its password.
  if (rc != CURLUE_OK) return base::Errorf("parse url: %s", curl_url_strerror(rc));
  return url;
}

// The part, or nothing when the link has none.
std::optional<std::string> Part(CURLU *url, CURLUPart part, unsigned flags = 0) {
  char *value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

// The parser writes an empty path as "/"; only the text tells them apart. The
// path begins at the first "/", "?" or "#" after the authority
// ("scheme://host:port").
bool HasEmptyPath(std::string_view link) {
  const size_t scheme_end = link.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const size_t path_start = link.find_first_of("/?#", scheme_end + 3);
  return path_start == std::string_view::npos || link[path_start] != '/';
}

// The length of the link's scheme with its ":" (RFC 3986: a letter, then letters,
// digits, "+", "-" or "."), or 0 when it has none.
size_t SchemeLength(std::string_view link) {
  if (link.empty() || !std::isalpha(static_cast<unsigned char>(link[0]))) return 0;
  for (size_t i = 1; i < link.size(); ++i) {
    const auto c = static_cast<unsigned char>(link[i]);
    if (c == ':') return i + 1;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

struct ParsedLink {
  Url url;
  std::string path;
};

// The link read as an RFC 3986 reference. With "//" (after a scheme or none) it names
// a host; without, its path starts at once ("h/s/42#pw", as a link copied without its
// scheme reads), and the identifier is still the last piece of that path. The parser
// reads only links with a scheme and a host, so it is handed such a link, and what
// that adds is taken off the path again.
base::Result<ParsedLink> ParseLink(std::string_view link) {
  const size_t scheme = SchemeLength(link);
  const std::string_view rest = link.substr(scheme);
  if (rest.starts_with("//")) {
    const std::string full = (scheme == 0 ? "https:" : "") + std::string(link);
    Url url = BX_TRY(ParseUrl(full));
    std::string path = HasEmptyPath(full) ? "" : Part(url.get(), CURLUPART_PATH).value_or("");
    return ParsedLink{std::move(url), std::move(path)};
  }
  const bool rooted = rest.starts_with('/');
  Url url = BX_TRY(ParseUrl((rooted ? "https://h" : "https://h/") + std::string(rest)));
  std::string path = Part(url.get(), CURLUPART_PATH).value_or("");
  if (!rooted) path.erase(0, 1);
  return ParsedLink{std::move(url), std::move(path)};
}

api::ID DecimalOrZero(std::string_view piece) {
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (ec != std::errc() || end != piece.data() + piece.size()) return api::ID(0);
  return api::ID(static_cast<int64_t>(value));
}

}  // namespace

base::Result<ShareLinkParts> ExtractURLParts(std::string_view link) {
  const ParsedLink parsed = BX_TRY(ParseLink(link));
  const std::string &path = parsed.path;
  if (path.find('/') == std::string::npos) {
    return base::Error("invalid URL structure, could not find shareId");
  }
  ShareLinkParts parts;
  parts.share_id = DecimalOrZero(std::string_view(path).substr(path.rfind('/') + 1));
  parts.password = Part(parsed.url.get(), CURLUPART_FRAGMENT, CURLU_URLDECODE).value_or("");
  if (parts.password.empty()) return base::Error("password not found in URL");
  return parts;
}

base::Result<ShareLink> MakeShareLink(std::string_view service_link, std::string_view password) {
  const Url url = BX_TRY(ParseUrl(service_link));
  ShareLink out;
  out.link = std::string(service_link) + "#" + std::string(password);
  out.display = Part(url.get(), CURLUPART_HOST).value_or("");
  if (auto port = Part(url.get(), CURLUPART_PORT)) out.display += ":" + *port;
  out.display += HasEmptyPath(service_link) ? "" : Part(url.get(), CURLUPART_PATH).value_or("");
  return out;
}

}  // namespace brendolax::sharing
