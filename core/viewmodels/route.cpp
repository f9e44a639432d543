/*
 * Splits a route text at its slashes and reads a parameter as an integer.
 */
#include "core/viewmodels/route.h"

#include <charconv>

namespace brendolax::viewmodels {

namespace {

// The part at `n` (from 0) of `text` split at "/"; "" past the last.
std::string_view Part(std::string_view text, int n) {
  size_t begin = 0;
  for (int i = 0; i < n; ++i) {
    const size_t slash = text.find('/', begin);
    if (slash == std::string_view::npos) return {};
    begin = slash + 1;
  }
  // For the last part find gives npos, and npos - begin still covers what is left, so substr stops
  // at the end of the text.
  return text.substr(begin, text.find('/', begin) - begin);
}

}  // namespace

bool Route::HasParam() const {
  const size_t first = text_.find('/');
  return first != std::string::npos && text_.find('/', first + 1) != std::string::npos;
}

std::string Route::Screen() const {
  if (!HasParam()) return text_;
  // "/album/12" has the parts "", "album" and "12"; the slash lost in splitting is put back.
  return "/" + std::string(Part(text_, 1));
}

std::string Route::Param() const { return HasParam() ? std::string(Part(text_, 2)) : ""; }

std::optional<int64_t> ParseRouteId(std::string_view param) {
  int64_t id = 0;
  const auto [end, ec] = std::from_chars(param.data(), param.data() + param.size(), id);
  // from_chars stops at the first character it cannot use: "12abc" yields 12 with `end` at the
  // "a", which this comparison rejects.
  if (param.empty() || ec != std::errc() || end != param.data() + param.size()) return std::nullopt;
  return id;
}

}  // namespace brendolax::viewmodels
