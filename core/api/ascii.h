// ASCII case folding for header names, query parameter names and JSON keys.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace brendolax::api {

inline char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

inline std::string AsciiLower(std::string s) {
  std::ranges::transform(s, s.begin(), [](char c) { return AsciiLower(c); });
  return s;
}

}  // namespace brendolax::api
