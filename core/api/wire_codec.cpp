#include "core/api/wire_codec.h"

#include <charconv>
#include <cstdlib>

#include "core/api/ascii.h"

namespace brendolax::api::wire::detail {

std::string JsonTypeName(const Json& j) {
  if (j.is_number()) return "number";
  return j.type_name();
}

base::Error TypeError(const Json& j, std::string_view want) {
  return base::Errorf("cannot read JSON %s as %s", JsonTypeName(j), want);
}

double ShortestFloat(float f) {
  // The shortest decimal of the float, read as a double, prints as that same decimal.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text - 1, f).ptr;
  *end = '\0';
  return std::strtod(text, nullptr);
}

base::Result<> DecodeBytes(const Json& j, Bytes& out) {
  if (!j.is_string()) return TypeError(j, "Base64 text");
  auto bytes = crypto::Base64Decode(j.get_ref<const std::string&>());
  if (!bytes) return bytes.error();
  out = *std::move(bytes);
  return base::Ok();
}

base::Result<> DecodeTime(const Json& j, base::Time& out) {
  if (!j.is_string()) return TypeError(j, "RFC 3339 text");
  out = BX_TRY(base::Time::ParseRFC3339(j.get_ref<const std::string&>()));
  return base::Ok();
}

const Json* FindMember(const Json::object_t& object, std::string_view key) {
  if (auto it = object.find(key); it != object.end()) return &it->second;
  for (const auto& [name, value] : object) {
    if (EqualFold(name, key)) return &value;
  }
  return nullptr;
}

}  // namespace brendolax::api::wire::detail

namespace brendolax::api::wire {

base::Result<Json> ParseFirstValue(std::string_view text) {
  Json document;
  nlohmann::detail::json_sax_dom_parser<Json> sax(document, /*allow_exceptions=*/true);
  try {
    Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json,
                    /*strict=*/false);
  } catch (const Json::exception& e) {
    return base::Errorf("failed to read JSON: %s", e.what());
  }
  return document;
}

}  // namespace brendolax::api::wire
