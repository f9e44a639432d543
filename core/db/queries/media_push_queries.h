// The writes that settle a push of local media edits. Each changes a row only while it
// still holds what the push sent (version, flags, state, metadata record), so that an
// edit made while the push was under way keeps its values and its dirty mark and goes
// with the next push. Every local edit changes at least one of those columns or the
// row's change time: flag and state edits raise the version, time, place and label edits
// rewrite the record, and a face moved into another person stamps the time only (its
// record takes the face before the next push). The time is compared by the caller, as
// an instant: stored times carry their own zones.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/sql/arg.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

// The values of a medium as a push sent them.
struct PushedMediumValues {
  int64_t version = 0;
  int64_t liked = 0;
  int64_t hidden = 0;
  int64_t state = 0;
  std::optional<Bytes> meta_data;

  auto Fields() const { return std::tie(version, liked, hidden, state, meta_data); }
};

// The service's values of a medium whose conflict the service won.
struct ServiceMediumValues {
  std::optional<base::Time> ts;
  int64_t sort_order = 0;
  std::optional<Bytes> meta_data;
  int64_t state = 0;
  std::optional<base::Time> updated_at;
  int64_t version = 0;
  int64_t format = 0;
  int64_t liked = 0;
  int64_t hidden = 0;
  int64_t dirty = 0;

  auto Fields() const {
    return std::tie(ts, sort_order, meta_data, state, updated_at, version, format, liked, hidden,
                    dirty);
  }
};

// The service's version and time for a medium whose local edit won its conflict.
struct KeepPushedEditParams {
  int64_t version = 0;
  std::optional<base::Time> updated_at;
  int64_t id = 0;

  auto Fields() const { return std::tie(version, updated_at, id); }
};

class MediaPushQueries : protected virtual QueryArea {
 public:
  // Row `id` takes the service's next version while it is dirty at the version sent, and
  // turns clean while it holds `sent` and was not `stamped_since`; the rows changed.
  base::Result<int64_t> MarkMediaPushed(const base::Context& ctx, int64_t id,
                                        const PushedMediumValues& sent, bool stamped_since) const;
  // The change time of row `id`; ErrNoRows() when there is none.
  base::Result<std::optional<base::Time>> ChangeTimeOfMedium(const base::Context& ctx,
                                                             int64_t id) const;
  // The service's values over row `id` while it holds `sent`; the number of rows changed.
  base::Result<int64_t> TakeServiceMedium(const base::Context& ctx,
                                          const ServiceMediumValues& service, int64_t id,
                                          const PushedMediumValues& sent) const;
  // The service's version and time, the row staying dirty; its edited values stay.
  base::Result<> KeepPushedEdit(const base::Context& ctx, const KeepPushedEditParams& arg) const;
};

}  // namespace brendolax::db
