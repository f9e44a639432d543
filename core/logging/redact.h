// Removal of secrets from log values and messages.
//
// Callers log secrets under their ordinary names ("password", "headers") and these
// rules decide what may be shown: a value under a sensitive key is replaced whole; every
// other value keeps its text but loses URL fragments and the values of sensitive
// key=value pairs (headers, passwords, keys, tokens) found inside it.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::logging {

// What stands in place of a removed secret.
inline constexpr std::string_view kRedacted = "redacted";

// True when the key, lower-cased and stripped of "_", "-", "." and blanks, is one of
// the fixed sensitive names (X-Api-Key, api_key and "API Key" all are).
bool IsSensitiveLogKey(std::string_view key);

// The cleaned text of one value logged under `key` (the message under "message").
std::string SanitizeLogValue(std::string_view key, std::string_view text);

}  // namespace brendolax::logging
