// Cursor paging of the sync streams: the page asked for and the page received.
//
// A stream's first request carries the cursor saved by the previous run, or an empty
// one; after every page the reply's next cursor is saved and sent with the next
// request, until a reply says no page follows. An interrupted run resumes from the
// last saved cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/time.h"

namespace brendolax::api {

// The order of a page's items ("asc", kSortAscending, for the sync streams).
using SortDirection = std::string;

struct PageRequest {
  std::string cursor;  // opaque; empty for a stream's first page
  int32_t count = 0;   // page size asked for
  std::string sort_field;
  SortDirection sort_direction;

  // "?cursor=…&sortField=…&sortDirection=…&count=…" with every value query-escaped, so
  // that a cursor holding "&" or "#" reaches the service unchanged.
  std::string ToQuery() const;
};

// Its JSON form is the field table in paging_fields.h.
template <class Item>
struct PageResult {
  std::string next_cursor;   // send with the next request
  bool has_next = false;     // false ends the stream, whatever next_cursor holds
  std::vector<Item> result;  // the page's items in stream order
  base::Time query_time;     // the service's time of the query; carried, not used
};

}  // namespace brendolax::api
