/*
 * Takes addresses apart, resolves, escapes and redacts them. Origins, paths and references go
 * through libcurl's URL parser, by way of ParseUrl and Part. QueryEscape and RedactUrl work on the
 * plain text instead, which lets ParseUrl use RedactUrl to quote an address that has just failed
 * to parse.
 */
#include "core/api/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "core/api/ascii.h"
#include "core/base/format.h"
#include "core/logging/redact.h"

namespace brendolax::api {

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

base::Result<UrlHandle> ParseUrl(std::string_view url) {
  UrlHandle h(curl_url());
  const std::string text(url);
  if (!h) return base::Error("out of memory while parsing an address");
  // With no flags set, libcurl does not guess a scheme, so a bare "/x" or "host/x" is refused
  // here.
  if (CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK) {
    return base::Errorf("invalid address %q: %s", RedactUrl(url), curl_url_strerror(rc));
  }
  return h;
}

// A part the address lacks comes back as an empty string, not as an error.
std::string Part(CURLU* h, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(h, part, &value, flags) != CURLUE_OK || !value) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

}  // namespace

std::string QueryEscape(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // Unsigned, so that a byte above 0x7F indexes kHex correctly: 0xC3 gives 0xC and 0x3, hence
  // "%C3".
  for (unsigned char c : value) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

base::Result<Origin> OriginOf(std::string_view url) {
  UrlHandle h = BX_TRY(ParseUrl(url));
  return Origin{AsciiLower(Part(h.get(), CURLUPART_SCHEME)),
                AsciiLower(Part(h.get(), CURLUPART_HOST)),
                Part(h.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

base::Result<std::string> ResolveReference(std::string_view base, std::string_view reference) {
  UrlHandle h = BX_TRY(ParseUrl(base));
  // Set on a parsed address, a relative reference is resolved against it.
  const std::string text(reference);
  if (CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK) {
    return base::Errorf("invalid address %q: %s", RedactUrl(reference), curl_url_strerror(rc));
  }
  return Part(h.get(), CURLUPART_URL);
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost") return true;
  std::string text(host);
  if (in_addr v4{}; inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  // An origin writes an IPv6 address in brackets; the bare address names the same machine.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string PathOf(std::string_view url) {
  auto h = ParseUrl(url);
  return h ? Part(h->get(), CURLUPART_PATH) : std::string();
}

std::string RedactUrl(std::string_view url) {
  std::string_view fragment;
  // The fragment is cut off first, so that a '?' or '&' inside it is not taken for part of the
  // query.
  if (size_t hash = url.find('#'); hash != std::string_view::npos) {
    fragment = url.substr(hash);
    url = url.substr(0, hash);
  }
  const size_t question = url.find('?');
  std::string out(url.substr(0, question == std::string_view::npos ? url.size() : question + 1));
  if (question != std::string_view::npos) {
    const std::string_view query = url.substr(question + 1);
    for (size_t start = 0;;) {
      const size_t amp = query.find('&', start);
      // For the last parameter amp is npos; the count is then huge and substr stops at the end of
      // the query.
      const std::string_view param = query.substr(start, amp - start);
      // The name ends at the first '=', so further ones belong to the hidden value. Without any
      // '=' the name is the whole parameter, which is kept as it stands.
      const std::string_view name = param.substr(0, param.find('='));
      const bool secret = name.size() < param.size() && logging::IsSensitiveLogKey(name);
      out +=
          secret ? std::string(name) + "=" + std::string(logging::kRedacted) : std::string(param);
      if (amp == std::string_view::npos) break;
      out += '&';
      start = amp + 1;
    }
  }
  // The view still includes its '#', so even a bare trailing '#' comes out as "#redacted".
  if (!fragment.empty()) {
    out += '#';
    out += logging::kRedacted;
  }
  return out;
}

}  // namespace brendolax::api
