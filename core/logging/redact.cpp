#include "core/logging/redact.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "core/base/clean_handler.h"

namespace brendolax::logging {

namespace {

// Sorted, so that the lookup is a binary search. "token" is the local media web
// service's per-run access token, which travels in query strings.
constexpr std::array<std::string_view, 44> kSensitiveNames = [] {
  std::array<std::string_view, 44> names = {"qr",
                                            "2fa",
                                            "key",
                                            "code",
                                            "totp",
                                            "urls",
                                            "token",
                                            "apikey",
                                            "cookie",
                                            "crykey",
                                            "qrcode",
                                            "secret",
                                            "crymeta",
                                            "cryname",
                                            "mainkey",
                                            "xapikey",
                                            "crylabel",
                                            "indexkey",
                                            "labelkey",
                                            "password",
                                            "mediakey",
                                            "accesskey",
                                            "authtoken",
                                            "setcookie",
                                            "twofactor",
                                            "passphrase",
                                            "resettoken",
                                            "uploadurls",
                                            "accesstoken",
                                            "crypassword",
                                            "clientsecret",
                                            "newauthtoken",
                                            "refreshtoken",
                                            "secondfactor",
                                            "supporttoken",
                                            "authorization",
                                            "collectionkey",
                                            "wrappedmainkey",
                                            "wrappedmasterkey",
                                            "newwrappedmainkey",
                                            "collectionmediakey",
                                            "passwordresettoken",
                                            "defaultcollectionkey",
                                            "wrappeddefaultcollectionkey"};
  std::sort(names.begin(), names.end());
  return names;
}();

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

const RE2& UrlFragmentPattern() {
  static const RE2 re(R"re((?i)(https?://[^\s"'<>#]+)#([^\s"'<>)\]}]+))re");
  return re;
}

const RE2& HeaderPattern() {
  static const RE2 re(
      R"re((?i)(^|[{\s,\[?&])("?(?:authorization|cookie|set[_\-\s]?cookie)"?)(\s*[:=]\s*)("[^"]*"|[^,\]\}]+))re");
  return re;
}

const RE2& SecretPattern() {
  static const RE2 re(
      R"re((?i)(^|[{\s,\[?&])("?(?:password|passphrase|totp|2fa|two[_\-\s]?factor|twofactor|second[_\-\s]?factor|code|api[_\-\s]?key|x[_\-\s]?api[_\-\s]?key|auth[_\-\s]?token|new[_\-\s]?auth[_\-\s]?token|access[_\-\s]?token|refresh[_\-\s]?token|support[_\-\s]?token|reset[_\-\s]?token|password[_\-\s]?reset[_\-\s]?token|client[_\-\s]?secret|secret|access[_\-\s]?key|cry[_\-\s]?key|cry[_\-\s]?password|cry[_\-\s]?meta|cry[_\-\s]?name|cry[_\-\s]?label|wrapped[_\-\s]?main[_\-\s]?key|new[_\-\s]?wrapped[_\-\s]?main[_\-\s]?key|wrapped[_\-\s]?default[_\-\s]?collection[_\-\s]?key|wrapped[_\-\s]?master[_\-\s]?key|media[_\-\s]?key|collection[_\-\s]?key|collection[_\-\s]?media[_\-\s]?key|default[_\-\s]?collection[_\-\s]?key|main[_\-\s]?key|label[_\-\s]?key|index[_\-\s]?key|upload[_\-\s]?urls|urls|token)"?)(\s*[:=]\s*)("[^"]*"|[^,&\s\]}]+))re");
  return re;
}

// The local media web service's token in an address, wherever the address
// stands: after any character that cannot be part of a longer name (also ";" of
// an escaped "&amp;", or a bracket around the address), and percent-encoded
// inside another address.
const RE2& TokenPattern() {
  static const RE2 re(R"re((?i)(^|[^a-z0-9_]|%26|%3f)(token)(=|%3d)([^&#;\s"'<>()\[\]{},]+))re");
  return re;
}

// Where a quoted text opening at `open` ends: after its closing quote, passing over
// quotes escaped with a backslash, or at the end of the text when it is never closed.
size_t EndOfQuoted(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == '"')
      return i + 1;
  }
  return text.size();
}

// Where a value that opens a list ends: after the "]" that closes it (quoted texts
// inside may hold brackets), or at the end of the text when it is never closed.
size_t EndOfList(std::string_view text, size_t open) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '"')
      i = EndOfQuoted(text, i) - 1;
    else if (ch == '[')
      ++depth;
    else if (ch == ']' && --depth == 0)
      return i + 1;
  }
  return text.size();
}

bool IsLowerWord(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char ch) { return ch >= 'a' && ch <= 'z'; });
}

// "invalid e-mail or password: failed to read …": a name that ends a sentence's clause,
// then ": " and the next lower-case word of the sentence, is wrapped text, not a pair.
// A value given as a pair stands alone: quoted, after "=" or a bare ":", or as the last
// word before a separator or the end.
bool IsProse(std::string_view text, const std::array<re2::StringPiece, 5>& groups) {
  const std::string_view separator(groups[3].data(), groups[3].size());
  const std::string_view value(groups[4].data(), groups[4].size());
  const size_t after = static_cast<size_t>(value.data() - text.data()) + value.size();
  return separator.find(':') != std::string_view::npos && separator.ends_with(' ') &&
         IsLowerWord(value) && after + 1 < text.size() && text[after] == ' ' &&
         std::isalpha(static_cast<unsigned char>(text[after + 1]));
}

// Replaces the value (group 4) of every match by "redacted", keeping groups 1 to 3,
// unless `prose` says the match is running text. A value that opens a list loses the
// whole list, and a quoted value everything up to its real closing quote (the pattern's
// value ends at an escaped one), so that no tail of either stays visible.
std::string RedactPairs(const RE2& re, std::string_view text,
                        bool (*prose)(std::string_view,
                                      const std::array<re2::StringPiece, 5>&) = nullptr) {
  std::string out;
  std::array<re2::StringPiece, 5> groups;
  size_t pos = 0;
  size_t copied = 0;
  while (pos <= text.size() &&
         re.Match(re2::StringPiece(text.data(), text.size()), pos, text.size(), RE2::UNANCHORED,
                  groups.data(), static_cast<int>(groups.size()))) {
    const size_t value_start = static_cast<size_t>(groups[4].data() - text.data());
    size_t value_end = value_start + groups[4].size();
    if (prose && prose(text, groups)) {
      pos = value_end;
      continue;
    }
    if (text[value_start] == '[')
      value_end = EndOfList(text, value_start);
    else if (text[value_start] == '"')
      value_end = EndOfQuoted(text, value_start);
    out.append(text.substr(copied, value_start - copied));
    out.append(kRedacted);
    copied = value_end;
    pos = value_end > pos ? value_end : pos + 1;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

bool IsUrlKey(std::string_view key) {
  return EqualsIgnoreCase(key, "url") || EqualsIgnoreCase(key, "link") ||
         EqualsIgnoreCase(key, "param");
}

bool IsHex(char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; }

// The characters a serialised URL keeps as they are; the others are percent-encoded.
bool KeptInUrl(unsigned char ch) {
  return std::isalnum(ch) ||
         std::string_view("-._~:/?[]@!$&'()*+,;=%").find(static_cast<char>(ch)) !=
             std::string_view::npos;
}

// The whole text read as a URL with its fragment replaced, or empty when the text is
// no URL or has no fragment.
std::string RedactUrlFragment(std::string_view text) {
  const size_t hash = text.find('#');
  if (hash == std::string_view::npos || hash + 1 == text.size()) return {};
  // An empty address is a URL too: "#pw" is a fragment alone.
  const std::string_view base = text.substr(0, hash);
  if (!base.empty() && base.front() == ':') return {};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < base.size(); ++i) {
    const auto ch = static_cast<unsigned char>(base[i]);
    if (ch < 0x20 || ch == 0x7F) return {};
    if (ch == '%' && (i + 2 >= base.size() || !IsHex(base[i + 1]) || !IsHex(base[i + 2])))
      return {};
    if (KeptInUrl(ch)) {
      out.push_back(static_cast<char>(ch));
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out.push_back('%');
      out.push_back(kHex[ch >> 4]);
      out.push_back(kHex[ch & 15]);
    }
  }
  out += "#";
  out += kRedacted;
  return out;
}

std::string SanitizeUrlFragments(std::string_view key, std::string_view text) {
  if (text.find('#') == std::string_view::npos) return std::string(text);
  if (IsUrlKey(key)) {
    std::string url = RedactUrlFragment(text);
    if (!url.empty()) return url;
  }
  std::string out(text);
  RE2::GlobalReplace(&out, UrlFragmentPattern(), "\\1#redacted");
  return out;
}

// The process's default logger cleans with these rules from its first line on: this
// runs as the program starts, and every program that logs through the core links this
// file (each handler of this package and the crash handler use it).
[[maybe_unused]] const bool kDefaultLoggerCleans =
    (base::SetDefaultValueCleaner(&SanitizeLogValue), true);

}  // namespace

bool IsSensitiveLogKey(std::string_view key) {
  std::string normal;
  normal.reserve(key.size());
  for (const char ch : key) {
    if (ch == '_' || ch == '-' || ch == '.' || ch == ' ') continue;
    normal.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
  }
  return std::binary_search(kSensitiveNames.begin(), kSensitiveNames.end(), normal);
}

std::string SanitizeLogValue(std::string_view key, std::string_view text) {
  if (IsSensitiveLogKey(key) || EqualsIgnoreCase(key, "args") || EqualsIgnoreCase(key, "headers") ||
      EqualsIgnoreCase(key, "header")) {
    return std::string(kRedacted);
  }
  std::string out = SanitizeUrlFragments(key, text);
  if (out.find_first_of("=%") != std::string::npos) out = RedactPairs(TokenPattern(), out);
  // Both pair patterns need a ":" or "=" between name and value.
  if (out.find_first_of(":=") == std::string::npos) return out;
  out = RedactPairs(HeaderPattern(), out);
  return RedactPairs(SecretPattern(), out, IsProse);
}

}  // namespace brendolax::logging
