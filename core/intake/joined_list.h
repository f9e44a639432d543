// Lists that cross the shell or platform boundary as one text, joined by "|||".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brendolax::intake {

inline constexpr std::string_view kListSeparator = "|||";

// Every piece between separators, empty ones included: "" is one empty piece.
inline std::vector<std::string> SplitJoinedList(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(kListSeparator, start);
    pieces.emplace_back(text.substr(start, at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + kListSeparator.size();
  }
}

}  // namespace brendolax::intake
