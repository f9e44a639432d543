// A shell route such as "/album/12": its screen part and its parameter. Nothing is
// decoded or trimmed; parts beyond the third are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brendolax::viewmodels {

class Route {
 public:
  explicit Route(std::string_view text) : text_(text) {}

  // True when the text split at every "/" has more than two parts.
  bool HasParam() const;
  // "/" and the second part when HasParam, else the whole text.
  std::string Screen() const;
  // The third part when HasParam, else "".
  std::string Param() const;

 private:
  std::string text_;
};

// A route parameter read as an id: the whole text a base-10 64-bit integer, else nothing.
std::optional<int64_t> ParseRouteId(std::string_view param);

}  // namespace brendolax::viewmodels
