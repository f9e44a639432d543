#include "core/db/queries/media_push_queries.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;

#define BX_STILL_AS_SENT                                                                \
  "id = ? AND dirty = 1 AND version = ? AND liked = ? AND hidden = ? AND state = ? AND" \
  " meta_data IS ?"

// The service raises a record's version by one with each change it takes: the row takes
// that version, so that an edit made while the push was on the wire goes with the next
// push without a conflict against this device's own change, and a pull of the record
// finds nothing new. Only a row still holding what was sent, and not stamped since, turns
// clean.
constexpr query::ExecRows<int64_t, PushedMediumValues, bool> kMarkMediaPushed{
    "-- name: MarkMediaPushed :execrows\n"
    "UPDATE media SET version = version + 1, dirty = CASE WHEN NOT ?7 AND liked = ?3 AND"
    " hidden = ?4 AND state = ?5 AND meta_data IS ?6 THEN 0 ELSE 1 END WHERE id = ?1 AND"
    " dirty = 1 AND version = ?2\n"};
constexpr query::One<std::optional<base::Time>, int64_t> kChangeTimeOfMedium{
    "-- name: ChangeTimeOfMedium :one\n"
    "SELECT updated_at FROM media WHERE id = ?\n"};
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
                                                        const PushedMediumValues& sent,
                                                        bool stamped_since) const {
  return kMarkMediaPushed(Runner(), ctx, id, sent, stamped_since);
}

base::Result<std::optional<base::Time>> MediaPushQueries::ChangeTimeOfMedium(const Ctx& ctx,
                                                                             int64_t id) const {
  return kChangeTimeOfMedium(Runner(), ctx, id);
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
