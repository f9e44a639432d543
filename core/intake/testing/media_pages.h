// Encoded LocalMediaItems pages for the tests of the intake's scans: each item
// a photo of the given reference, named after it, in the collection "Camera".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform.pb.h"

namespace brendolax::intake::testing {

inline ::platform::LocalMediaItems MediaPage(const std::vector<std::string>& uris,
                                             const std::string& next_cursor, int64_t count) {
  ::platform::LocalMediaItems page;
  page.set_next_cursor(next_cursor);
  page.set_count(count);
  for (const std::string& uri : uris) {
    ::platform::LocalMediaItemData* item = page.add_items();
    item->set_uri(uri);
    item->set_name(uri.substr(uri.rfind('/') + 1));
    item->add_collections("Camera");
  }
  return page;
}

// `n` references "<prefix>0" … "<prefix>n-1".
inline std::vector<std::string> Uris(const std::string& prefix, int n) {
  std::vector<std::string> uris;
  for (int i = 0; i < n; ++i) uris.push_back(prefix + std::to_string(i));
  return uris;
}

}  // namespace brendolax::intake::testing
