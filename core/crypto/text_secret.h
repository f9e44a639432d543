// Random text secrets: share passwords and the local web service's per-run token.
#pragma once

#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brendolax::crypto {

inline constexpr size_t kTextSecretLength = 30;
// Digits, then lower-case, then upper-case letters: a character's index is its value.
inline constexpr std::string_view kTextSecretAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// 30 characters, each drawn uniformly from the alphabet.
base::Result<std::string> NewTextSecret();

}  // namespace brendolax::crypto
