// The field table of a sync page, so that pages are read and written by the same
// codec as their items.
#pragma once

#include <tuple>

#include "core/api/paging.h"
#include "core/api/wire_fields.h"

namespace brendolax::api::wire {

template <class Item>
struct ExternalFields<PageResult<Item>> {
  static constexpr auto Fields() {
    using R = PageResult<Item>;
    return std::tuple{Key("nextCursor", &R::next_cursor), Key("hasNext", &R::has_next),
                      Key("result", &R::result), Key("queryTime", &R::query_time)};
  }
};

}  // namespace brendolax::api::wire
