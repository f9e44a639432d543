// How a password or a second-factor code appears in a log line: always the same text,
// which tells that one was given and nothing of its length or content.
#pragma once

#include <string_view>

namespace brendolax::account {

inline constexpr std::string_view kSecretMask = "redacted";

// The mask, or the empty text for an empty secret (no code given).
constexpr std::string_view MaskSecret(std::string_view secret) {
  return secret.empty() ? std::string_view() : kSecretMask;
}

}  // namespace brendolax::account
