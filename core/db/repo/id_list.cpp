/*
 * Writes the ids as JSON through an ordered set, which sorts them and drops duplicates; no ids
 * give "[]".
 */
#include "core/db/repo/id_list.h"

#include <set>

namespace brendolax::db {

std::string IdList(std::span<const int64_t> ids) {
  std::string json = "[";
  for (int64_t id : std::set<int64_t>(ids.begin(), ids.end())) {
    if (json.size() > 1) json += ',';
    json += std::to_string(id);
  }
  return json + "]";
}

}  // namespace brendolax::db
