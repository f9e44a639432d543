// The timing line of every grid query: its name and duration, the grid it ran on, the
// caller's attributes and what the query reports of its result; "grid query failed" at
// ERROR with "err", "grid query finished slowly" at WARN above 200 ms, else "grid query
// finished" at DEBUG.
#pragma once

#include <string_view>
#include <utility>

#include "core/base/clock.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/grid_source.h"

namespace brendolax::viewmodels {

// What a measured query gives back: its result and the attributes it reports.
template <class T>
struct MeasuredQuery {
  base::Result<T> result;
  base::AttrList attrs;
};

void LogGridQuery(const base::Logger& logger, std::string_view name, const db::GridContext& grid,
                  std::string_view grouping, base::Duration duration, base::AttrList extra,
                  base::AttrList result_attrs, const base::Error* err);

// Runs `query`, logs it as above and returns its result unchanged.
template <class Query, class T = decltype(std::declval<Query>()().result)>
T MeasureGridQuery(const base::Logger& logger, base::Clock& clock, std::string_view name,
                   const db::GridContext& grid, std::string_view grouping, base::AttrList extra,
                   Query&& query) {
  const base::SteadyTime start = clock.SteadyNow();
  auto measured = std::forward<Query>(query)();
  LogGridQuery(logger, name, grid, grouping, clock.SteadyNow() - start, std::move(extra),
               std::move(measured.attrs), measured.result ? nullptr : &measured.result.error());
  return std::move(measured.result);
}

}  // namespace brendolax::viewmodels
