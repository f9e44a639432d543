/*
 * Parses JSON text and reads typed values from its objects. The typed readers share one lookup,
 * which turns an absent key, a null and a parent that is no object into a null pointer. Each then
 * checks the kind before converting, so that a wrong kind becomes an error and not an exception.
 * Integers written as strings have a strict reader of their own.
 */
#include "core/utils/text/json_keys.h"

#include <charconv>
#include <limits>

#include "core/base/format.h"

namespace brendolax::utils {

namespace {

// The value under `key`, nullptr when it is absent or null.
const nlohmann::json *FindValue(const nlohmann::json &object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// The message names both kinds, as in "holds number, not a string".
base::Error WrongKind(std::string_view key, std::string_view kind, const nlohmann::json &value) {
  return base::Errorf("%q holds %s, not %s", key, value.type_name(), kind);
}

}  // namespace

base::Result<nlohmann::json> ParseJson(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception &e) {
    return base::Error(e.what());
  }
}

// The pointer leads into `object` and is valid only while that value lives and is not changed. A
// null pointer is still a success, so a caller has to test the result and then the pointer.
base::Result<const nlohmann::json *> ObjectKey(const nlohmann::json &object, std::string_view key) {
  const nlohmann::json *value = FindValue(object, key);
  if (value && !value->is_object()) return WrongKind(key, "an object", *value);
  return value;
}

base::Result<std::optional<std::string>> StringKey(const nlohmann::json &object,
                                                   std::string_view key) {
  const nlohmann::json *value = FindValue(object, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) return WrongKind(key, "a string", *value);
  return value->get<std::string>();
}

base::Result<std::optional<double>> NumberKey(const nlohmann::json &object, std::string_view key) {
  const nlohmann::json *value = FindValue(object, key);
  if (!value) return std::nullopt;
  // Integers pass too; as doubles, those beyond 2^53 may lose their last digits.
  if (!value->is_number()) return WrongKind(key, "a number", *value);
  return value->get<double>();
}

base::Result<std::optional<bool>> BoolKey(const nlohmann::json &object, std::string_view key) {
  const nlohmann::json *value = FindValue(object, key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) return WrongKind(key, "a boolean", *value);
  return value->get<bool>();
}

// The sign is taken off first and the digits are read as unsigned, because the magnitude of the
// lowest value, 2^63, does not fit an int64_t.
std::optional<int64_t> ParseDecimal(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  // A digit must come right after the optional sign, which turns away "-", "+-1" and " 1".
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // Refuses digits too many for 64 bits and any rest after the number, as in "1a" or "1.5".
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
  // The negative side reaches one further: 9223372036854775808 passes only with a minus sign.
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  // Negated in unsigned arithmetic, so that the lowest value does not overflow.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace brendolax::utils
