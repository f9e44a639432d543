/*
 * Settles media rows after an exchange with the service: marks sent rows as pushed, keeps a local
 * edit over the service's record, or takes the service's record into the row. Writes run under the
 * write lock in one transaction. A row may change between being read for the push and being
 * settled, so MarkMediaPushed and TakeServiceMedium check its change time inside the transaction
 * and hand the values once read to their queries. Metadata merges run in either direction, with
 * the winning record taking in the other's labels and faces.
 */
#include "core/db/repo/repo_media_push.h"

#include <algorithm>

#include "core/api/metadata_codec.h"
#include "core/base/format.h"
#include "core/db/repo/metadata_merge.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

namespace {

// The fields as the push read them, filled by position, so their order must follow
// PushedMediumValues. The change time is not among them; StampedSince compares it separately.
PushedMediumValues PushedValuesOf(const Medium& m) {
  return {m.version, m.liked, m.hidden, m.state, m.meta_data};
}

// The service's record with the labels and faces of the row's own merged in, and
// whether any were.
struct ServiceRecordMerge {
  Bytes meta_data;
  std::optional<base::Time> ts;
  bool kept_local = false;
};

base::Result<ServiceRecordMerge> MergeServiceRecord(const std::optional<Bytes>& local_bytes,
                                                    const Bytes& incoming) {
  static const api::Codec codec;
  const api::MediaMetaData remote = BX_TRY(codec.Decode(incoming));
  // Starts from the service's bytes as they came, so the returns below that merge nothing pass
  // them on without re-encoding. The capture time comes from the service's record even when local
  // labels are merged in later.
  ServiceRecordMerge merged{incoming, CaptureTime(remote.timestamp)};
  if (!local_bytes || local_bytes->empty()) return merged;
  const api::MediaMetaData local = BX_TRY(codec.Decode(*local_bytes));
  api::MediaMetaData combined = remote;
  KeepLocalLabelsAndFaces(local, combined);
  // Decoded records are compared, not bytes. If the service already has the row's labels and
  // faces, nothing counts as kept and its own bytes are stored.
  if (combined == remote) return merged;
  merged.meta_data = BX_TRY(codec.Encode(combined));
  merged.kept_local = true;
  return merged;
}

// Whether row `read` was stamped since the push read it: a face moved into another person
// meanwhile changes nothing else of the row.
base::Result<bool> StampedSince(const base::Context& ctx, const Db& tx, const Medium& read) {
  auto stamped = tx.ChangeTimeOfMedium(ctx, read.id);
  if (!stamped) {
    // A row deleted meanwhile is not an error and counts as not stamped; in TakeServiceMedium the
    // number of changed rows then decides.
    if (stamped.error().Is(ErrNoRows())) return false;
    return std::move(stamped).error();
  }
  // Any difference counts, an earlier time as well as a later one.
  return *stamped != read.updated_at;
}

}  // namespace

// Takes no lock and opens no transaction: the caller must provide both, as KeepLocalMediaEdit
// does, or a failure midway leaves the version written without the merged record.
base::Result<> KeepPushedEditTx(const base::Context& ctx, const Db& tx, int64_t id, int64_t version,
                                const base::Time& updated_at,
                                const std::optional<Bytes>& service_record) {
  // Compared here, not in SQL: stored times carry their own zones.
  auto row = tx.FindMediaById(ctx, id);
  if (!row) return row.error().Is(ErrNoRows()) ? base::Ok() : std::move(row).error();
  // The change time never moves back: a row stamped 10:05 keeps that when 10:00 is passed in. A
  // row without a stamp counts as the default time.
  const base::Time kept = std::max(row->updated_at.value_or(base::Time()), updated_at);
  BX_TRY(tx.KeepPushedEdit(ctx, {version, kept, id}));
  if (!service_record || !row->meta_data || row->meta_data->empty()) return base::Ok();
  static const api::Codec codec;
  const api::MediaMetaData service = BX_TRY(codec.Decode(*service_record));
  api::MediaMetaData record = BX_TRY(codec.Decode(*row->meta_data));
  const api::MediaMetaData before = record;
  // The row's record is the one that wins: the service's labels and faces join it.
  KeepLocalLabelsAndFaces(service, record);
  if (record == before) return base::Ok();
  const int64_t changed = BX_TRY(tx.UpdateMetaData(
      ctx, {.meta_data = BX_TRY(codec.Encode(record)), .updated_at = std::nullopt, .id = id}));
  // The row was found in this same transaction, so any count but one is an error, and the caller's
  // transaction then also undoes the version and time written above.
  if (changed != 1) return base::Errorf("expected 1 row got %d when keeping an edit", changed);
  return base::Ok();
}

RepoMediaPush::~RepoMediaPush() = default;

base::Result<int64_t> RepoMediaPush::MarkMediaPushed(const base::Context& ctx,
                                                     std::span<const Medium> sent) {
  if (sent.empty()) return 0;
  int64_t settled = 0;
  auto lock = WriteLock();
  BX_TRY(Tx(q_, [&](const Db& tx) -> base::Result<> {
    for (const Medium& m : sent) {
      const bool stamped = BX_TRY(StampedSince(ctx, tx, m));
      // A row stamped meanwhile is not skipped but passed on with the flag, leaving the decision
      // to the query. One failing row undoes the marks of the whole list.
      settled += BX_TRY(tx.MarkMediaPushed(ctx, m.id, PushedValuesOf(m), stamped));
    }
    return base::Ok();
  }));
  return settled;
}

base::Result<> RepoMediaPush::KeepLocalMediaEdit(const base::Context& ctx, int64_t id,
                                                 int64_t version, const base::Time& updated_at,
                                                 const std::optional<Bytes>& service_record) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) {
    return KeepPushedEditTx(ctx, tx, id, version, updated_at, service_record);
  });
}

base::Result<bool> RepoMediaPush::TakeServiceMedium(const base::Context& ctx, const Medium& read,
                                                    const ServiceMedium& service) {
  // Merging needs only the copy in `read`, so the decoding is done before the lock is taken. The
  // result holds only while the row is unchanged, which the check inside the transaction confirms.
  auto merged = MergeServiceRecord(read.meta_data, service.meta_data);
  if (!merged) return base::Errorf("error merging the service's metadata: %w", merged.error());
  const ServiceMediumValues values{merged->ts,
                                   SortKey(merged->ts, read.id),
                                   merged->meta_data,
                                   service.state,
                                   service.updated_at,
                                   service.version,
                                   service.format,
                                   service.liked ? 1 : 0,
                                   service.hidden ? 1 : 0,
                                   merged->kept_local ? 1 : 0};
  auto lock = WriteLock();
  return TxR(q_, [&](const Db& tx) -> base::Result<bool> {
    if (BX_TRY(StampedSince(ctx, tx, read))) return false;
    // False means the service's medium was not taken, either because the row was stamped since or
    // because the update did not change exactly one row.
    return BX_TRY(tx.TakeServiceMedium(ctx, values, read.id, PushedValuesOf(read))) == 1;
  });
}

}  // namespace brendolax::db
