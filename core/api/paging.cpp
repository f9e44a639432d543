/*
 * Builds the query string of a page request, escaping the text values and printing the count as a
 * plain decimal.
 */
#include "core/api/paging.h"

#include "core/api/url.h"
#include "core/base/format.h"

namespace brendolax::api {

std::string PageRequest::ToQuery() const {
  return base::Sprintf("?cursor=%s&sortField=%s&sortDirection=%s&count=%d", QueryEscape(cursor),
                       QueryEscape(sort_field), QueryEscape(sort_direction), count);
}

}  // namespace brendolax::api
