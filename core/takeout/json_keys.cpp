/*
 * Reads optional, typed values out of parsed JSON and keeps three outcomes apart: a value,
 * nothing, and an error. The key readers share one lookup that treats an absent key, a null and a
 * parent that is no object alike as nothing, so only a value of the wrong kind becomes an error.
 */
#include "core/takeout/json_keys.h"

#include "core/base/format.h"

namespace brendolax::takeout {

namespace {

// The value under `key`, nullptr when it is absent or null.
const nlohmann::json* FindValue(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

base::Error WrongKind(std::string_view key, std::string_view kind, const nlohmann::json& value) {
  return base::Errorf("%q holds %s, not %s", key, value.type_name(), kind);
}

}  // namespace

base::Result<nlohmann::json> ParseJson(std::string_view text) {
  try {
    // The library throws on malformed text; the handler turns that into an error result, so
    // callers need no try block of their own.
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return base::Error(e.what());
  }
}

// The pointer refers into `object`, so it holds only while that document lives unchanged. A
// nullptr result is a success.
base::Result<const nlohmann::json*> ObjectKey(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = FindValue(object, key);
  if (value && !value->is_object()) return WrongKind(key, "an object", *value);
  return value;
}

base::Result<std::optional<std::string>> StringKey(const nlohmann::json& object,
                                                   std::string_view key) {
  const nlohmann::json* value = FindValue(object, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) return WrongKind(key, "a string", *value);
  return value->get<std::string>();
}

base::Result<std::optional<double>> NumberKey(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = FindValue(object, key);
  if (!value) return std::nullopt;
  // Integers pass too: 3 comes back as 3.0, and one beyond 2^53 may be rounded.
  if (!value->is_number()) return WrongKind(key, "a number", *value);
  return value->get<double>();
}

base::Result<std::optional<bool>> BoolKey(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = FindValue(object, key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) return WrongKind(key, "a boolean", *value);
  return value->get<bool>();
}

}  // namespace brendolax::takeout
