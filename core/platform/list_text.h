// The log text of a list of records: each record's String() between brackets,
// separated by blanks.
#pragma once

#include <string>
#include <vector>

namespace brendolax::platform {

template <class T>
std::string ListText(const std::vector<T>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i].String();
  }
  return out + "]";
}

}  // namespace brendolax::platform
