/*
 * Parses request parameters strictly, cleans targets for logging and fills in byte answers. The
 * functions share no state; bad input comes back as an empty optional or an error, leaving the
 * HTTP status to the caller.
 */
#include "core/webservice/request_values.h"

#include <charconv>
#include <limits>

#include "core/base/format.h"

namespace brendolax::webservice {

std::optional<api::ID> RemoteIdParam(const httplib::Request& req) {
  auto id = api::ID::FromString(req.get_param_value("id"));
  if (!id) return std::nullopt;
  return *id;
}

// Parsing as unsigned refuses a minus sign, and the end check refuses trailing text such as "12a".
// 9223372036854775808 fits the unsigned type but is one above the signed maximum, so it is refused
// before the cast.
std::optional<int64_t> LocalIdParam(const httplib::Request& req) {
  const std::string text = req.get_param_value("id");
  uint64_t id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      id > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<int64_t>(id);
}

base::Result<int64_t> ParseChunkNumber(std::string_view text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Tested first, so a number too large for 64 bits is reported as out of range and not as bad
  // syntax.
  if (ec == std::errc::result_out_of_range) {
    return base::Errorf("invalid mediaDataContent id %s: %w", text,
                        base::Error("value out of range"));
  }
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return base::Errorf("invalid mediaDataContent id %s: %w", text, base::Error("invalid syntax"));
  }
  return value;
}

// Keeps the parameters' order and spelling: "/a?id=1&token=abc&rep=orig" becomes
// "/a?id=1&token=&rep=orig". A target without a query is returned whole.
std::string TargetWithoutToken(std::string_view target) {
  const size_t question = target.find('?');
  if (question == std::string_view::npos) return std::string(target);
  std::string out(target.substr(0, question));
  char separator = '?';
  for (size_t start = question + 1;;) {
    const size_t amp = target.find('&', start);
    const std::string_view param =
        target.substr(start, amp == std::string_view::npos ? amp : amp - start);
    out += separator;
    // The name as the server reads it, escapes decoded: "%74oken" is "token" too.
    const std::string_view name = param.substr(0, param.find('='));
    if (httplib::detail::decode_url(std::string(name), true) == "token") {
      // The name goes out as it was written, escapes included; only the comparison uses the
      // decoded form.
      out += name;
      out += '=';
    } else {
      out += param;
    }
    if (amp == std::string_view::npos) return out;
    separator = '&';
    start = amp + 1;
  }
}

void WriteCachedBody(httplib::Response& res, std::span<const uint8_t> bytes, bool cache_hit,
                     const std::string& content_type) {
  res.status = 200;
  res.set_header("X-Cache-Hit", cache_hit ? "true" : "false");
  res.set_content(reinterpret_cast<const char*>(bytes.data()), bytes.size(), content_type);
}

}  // namespace brendolax::webservice
