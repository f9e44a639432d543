// Reading the keys of JSON objects that come from outside. An absent key and a
// null value both count as nothing, as they do for the programs that write
// these files; a value of another kind than the key must have is a failure of
// that key.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::utils {

// The one JSON value of `text`, with nothing but white space around it.
base::Result<nlohmann::json> ParseJson(std::string_view text);

// The object under `key` of `object` (nullptr when there is none). A parent
// that is not an object has no keys.
base::Result<const nlohmann::json *> ObjectKey(const nlohmann::json &object, std::string_view key);
base::Result<std::optional<std::string>> StringKey(const nlohmann::json &object,
                                                   std::string_view key);
base::Result<std::optional<double>> NumberKey(const nlohmann::json &object, std::string_view key);
base::Result<std::optional<bool>> BoolKey(const nlohmann::json &object, std::string_view key);

// A signed 64-bit decimal integer, as these files write numbers inside strings:
// an optional sign and at least one digit, nothing else; nothing for any other
// text or one out of range.
std::optional<int64_t> ParseDecimal(std::string_view text);

}  // namespace brendolax::utils
