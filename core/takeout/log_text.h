// Lists of texts in log lines, as "[a b c]".
#pragma once

#include <string>
#include <vector>

namespace brendolax::takeout {

inline std::string TextList(const std::vector<std::string>& items) {
  std::string text = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ' ';
    text += items[i];
  }
  return text + "]";
}

}  // namespace brendolax::takeout
