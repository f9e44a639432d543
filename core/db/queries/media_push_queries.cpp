#include "core/db/queries/media_push_queries.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;

#define BX_STILL_AS_SENT                                                                \
  "id = ? AND dirty = 1 AND version = ? AND liked = ? AND hidden = ? AND state = ? AND" \
  " meta_data IS ?"

constexpr query::ExecRows<int64_t, PushedMediumValues> kMarkMediaPushed{
    "-- name: MarkMediaPushed :execrows\n"
    "UPDATE media SET dirty = 0 WHERE " BX_STILL_AS_SENT "\n"};
constexpr query::ExecRows<ServiceMediumValues, int64_t, PushedMediumValues> kTakeServiceMedium{
    "-- name: TakeServiceMedium :execrows\n"
    "UPDATE media SET ts = ?, sort_order = ?, meta_data = ?, state = ?, updated_at = ?,"
    " version = ?, format = ?, liked = ?, hidden = ?, dirty = ? WHERE " BX_STILL_AS_SENT "\n"};
constexpr query::Exec<KeepPushedEditParams> kKeepPushedEdit{
    "-- name: KeepPushedEdit :exec\n"
    "UPDATE media SET version = ?, updated_at = ?, dirty = 1 WHERE id = ?\n"};

#undef BX_STILL_AS_SENT

}  // namespace

base::Result<int64_t> MediaPushQueries::MarkMediaPushed(const Ctx& ctx, int64_t id,
                                                        const PushedMediumValues& sent) const {
  return kMarkMediaPushed(Runner(), ctx, id, sent);
}

base::Result<int64_t> MediaPushQueries::TakeServiceMedium(const Ctx& ctx,
                                                          const ServiceMediumValues& service,
                                                          int64_t id,
                                                          const PushedMediumValues& sent) const {
  return kTakeServiceMedium(Runner(), ctx, service, id, sent);
}

base::Result<> MediaPushQueries::KeepPushedEdit(const Ctx& ctx,
                                                const KeepPushedEditParams& arg) const {
  return kKeepPushedEdit(Runner(), ctx, arg);
}

}  // namespace brendolax::db
