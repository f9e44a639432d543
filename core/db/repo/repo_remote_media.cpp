// Media rows as the service sees them: inserting pulled media, writing the service's
// record over a local row (keeping the labels and faces found here), and the sizes
// that the largest-files view sorts by.
#include "core/db/repo/repo_remote_media.h"

#include <bit>
#include <utility>

#include "core/api/metadata_codec.h"
#include "core/base/format.h"
#include "core/db/repo/metadata_merge.h"
#include "core/db/repo/recorded_size.h"
#include "core/db/sql/query_descriptor.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {

namespace {

// Only the rows the backfill can change: the others are skipped by its rules anyway.
struct MediumWithoutSize {
  int64_t id = 0;
  Bytes meta_data;
  auto Columns() { return std::tie(id, meta_data); }
};
constexpr query::Many<MediumWithoutSize> kMediaWithoutSize{
    "-- name: GetMediaWithoutSize :many\n"
    "SELECT id, meta_data FROM media WHERE local_size IS NULL AND length(meta_data) > 0\n"};
constexpr query::Exec<int64_t, int64_t> kBackfillSize{
    "-- name: BackfillMediaSize :exec\n"
    "UPDATE media SET local_size = ? WHERE id = ? AND local_size IS NULL\n"};

// A pulled medium with its id, sort key and size.
struct InsertPulledMediumParams {
  int64_t id = 0;
  InsertRemoteMediaParams remote;
  int64_t sort_order = 0;
  std::optional<int64_t> local_size;

  auto Fields() const {
    return std::tuple_cat(std::tie(id), remote.Fields(), std::tie(sort_order, local_size));
  }
};
constexpr query::ExecRows<InsertPulledMediumParams> kInsertPulledMedium{
    "-- name: InsertPulledMedium :execrows\n"
    "INSERT INTO media(id, sha1, xxh3, file_name, ts, remote_id, key, meta_data, type, state,"
    " updated_at, version, format, liked, hidden, sort_order, local_size) VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)\n"};

// The service's fields over a row in two statements: SQLite rewrites the entries of
// every index over a column an UPDATE sets, whether its value changed or not, and a pull
// mostly brings a new version, time and record. So the columns that no index or trigger
// reads are set at once; the others (the sort key, the service id, the state, the type
// and the flags of the timeline's and the largest files' indexes, the size its metadata
// records) only when one of them differs. Metadata that does not decode leaves the size
// as it was.
struct SetPulledRecordParams {
  const SetRemoteMediaInformationParams& r;

  auto Fields() const {
    return std::tie(r.file_name, r.sha1, r.xxh3, r.key, r.meta_data, r.updated_at, r.version,
                    r.format, r.liked, r.id);
  }
};
constexpr query::ExecRows<SetPulledRecordParams> kSetPulledRecord{
    "-- name: SetPulledRecord :execrows\n"
    "UPDATE media SET file_name = ?, sha1 = ?, xxh3 = ?, key = ?, meta_data = ?, updated_at = ?,"
    " version = ?, format = ?, liked = ? WHERE id = ?\n"};
struct SetPulledPlaceParams {
  const SetRemoteMediaInformationParams& r;
  std::optional<int64_t> local_size;

  auto Fields() const {
    return std::tie(r.ts, r.sort_order, r.remote_id, r.type, r.state, r.hidden, local_size, r.id);
  }
};
constexpr query::Exec<SetPulledPlaceParams> kSetPulledPlace{
    "-- name: SetPulledPlace :exec\n"
    "UPDATE media SET ts = pulled.ts, sort_order = pulled.sort_order,"
    " remote_id = pulled.remote_id, type = pulled.type, state = pulled.state,"
    " hidden = pulled.hidden, local_size = IFNULL(pulled.local_size, media.local_size)"
    " FROM (SELECT ? AS ts, ? AS sort_order, ? AS remote_id, ? AS type, ? AS state, ? AS hidden,"
    " ? AS local_size) AS pulled"
    " WHERE media.id = ? AND (media.ts IS NOT pulled.ts OR media.sort_order IS NOT"
    " pulled.sort_order OR media.remote_id IS NOT pulled.remote_id OR media.type IS NOT"
    " pulled.type OR media.state IS NOT pulled.state OR media.hidden IS NOT pulled.hidden"
    " OR media.local_size IS NOT IFNULL(pulled.local_size, media.local_size))\n"};

// A time as it reads back from its stored text (FormatSqliteTime): the same instant, in
// UTC when no text carries its offset.
std::optional<base::Time> AsStored(const std::optional<base::Time>& t) {
  if (!t || base::IsRepresentableOffset(t->OffsetSeconds())) return t;
  return t->UTC();
}

// The row kInsertPulledMedium stores, every other column at its default: what reading it
// back would give, without the read.
Medium PulledRow(InsertPulledMediumParams&& p) {
  InsertRemoteMediaParams& r = p.remote;
  return Medium{.id = p.id,
                .sha1 = std::move(r.sha1),
                .ts = AsStored(r.ts),
                .remote_id = std::move(r.remote_id),
                .local_size = p.local_size,
                .key = std::move(r.key),
                .meta_data = std::move(r.meta_data),
                .type = r.type,
                .state = r.state,
                .updated_at = AsStored(r.updated_at),
                .file_name = std::move(r.file_name),
                .sort_order = p.sort_order,
                .version = r.version,
                .format = r.format,
                .liked = r.liked,
                .hidden = r.hidden,
                .xxh3 = r.xxh3};
}

std::optional<int64_t> SizeOf(const RemoteMedium& m) {
  return m.recorded_size ? m.recorded_size : RecordedSize(m.meta_data);
}

const api::Codec& MetaDataCodec() {
  static const api::Codec codec;
  return codec;
}

InsertRemoteMediaParams InsertParams(const RemoteMedium& m) {
  std::optional<int64_t> xxh3;
  if (m.xxh3) xxh3 = std::bit_cast<int64_t>(*m.xxh3);
  return InsertRemoteMediaParams{
      m.sha1,    xxh3,        m.file_name,     CaptureTime(m.ts), m.remote_id,
      m.key,     m.meta_data, m.type,          m.state,           m.updated_at,
      m.version, m.format,    m.liked ? 1 : 0, m.hidden ? 1 : 0};
}

// The incoming metadata with the labels and faces of the row's own record merged in;
// the incoming bytes unchanged when the row has no record.
base::Result<Bytes> MergedMetaData(const Bytes& current, const Bytes& incoming) {
  // The same record again (a flag changed on the service) has nothing to merge.
  if (current.empty() || current == incoming) return incoming;
  auto local = MetaDataCodec().Decode(current);
  if (!local) return base::Errorf("error decoding local metadata: %w", local.error());
  auto remote = MetaDataCodec().Decode(incoming);
  if (!remote) return base::Errorf("error decoding remote metadata: %w", remote.error());
  KeepLocalLabelsAndFaces(*local, *remote);
  auto encoded = MetaDataCodec().Encode(*remote);
  if (!encoded) return base::Errorf("error encoding remote metadata: %w", encoded.error());
  return *std::move(encoded);
}

// Whether row `now` still holds what a pull read of it in `read`: every value an edit
// here changes, with its mark and its change time (as an instant).
bool StillAsRead(const Medium& now, const Medium& read) {
  return now.dirty == read.dirty && now.version == read.version && now.state == read.state &&
         now.liked == read.liked && now.hidden == read.hidden && now.meta_data == read.meta_data &&
         now.ts == read.ts && now.updated_at == read.updated_at && now.remote_id == read.remote_id;
}

// The metadata of row `id` the service's record goes over; ErrChangedSinceRead() when
// the row no longer holds `read`.
base::Result<Bytes> CurrentMetaData(const base::Context& ctx, const Db& tx, int64_t id,
                                    const std::optional<Medium>& read) {
  if (!read) return tx.GetMetaData(ctx, id);
  const Medium now = BX_TRY(tx.FindMediaById(ctx, id));
  if (!StillAsRead(now, *read)) {
    return base::Error::Wrap(base::Sprintf("medium %d changed since the pull read it", id),
                             ErrChangedSinceRead());
  }
  return now.meta_data.value_or(Bytes());
}

}  // namespace

const base::Error& ErrChangedSinceRead() {
  static const base::Error e("the row changed since it was read");
  return e;
}

RepoRemoteMedia::~RepoRemoteMedia() = default;

base::Result<Medium> RepoRemoteMedia::InsertRemoteMedia(const base::Context& ctx,
                                                        const RemoteMedium& medium) {
  auto lock = WriteLock();
  return TxR(q_, [&](const Db& tx) { return InsertRemoteMediaTx(ctx, tx, medium); });
}

base::Result<Medium> RepoRemoteMedia::InsertRemoteMediaTx(const base::Context& ctx, const Db& tx,
                                                          const RemoteMedium& medium) {
  return InsertRemoteMediaTx(ctx, tx, medium, BX_TRY(NextMediaId(ctx, tx)));
}

base::Result<Medium> RepoRemoteMedia::InsertRemoteMediaTx(const base::Context& ctx, const Db& tx,
                                                          const RemoteMedium& medium, int64_t id) {
  // With its id known ahead, the row is written once with its sort key, which holds the
  // id, instead of being written and then updated. Metadata that does not decode leaves
  // the size unknown; the medium is kept.
  InsertPulledMediumParams row{.id = id,
                               .remote = InsertParams(medium),
                               .sort_order = SortKey(medium.ts, id),
                               .local_size = SizeOf(medium)};
  // A trigger may drop the row without failing the statement.
  if (const int64_t stored = BX_TRY(kInsertPulledMedium(tx, ctx, row)); stored != 1) {
    return base::Errorf("expected 1 row got %d when inserting remote media", stored);
  }
  return PulledRow(std::move(row));
}

base::Result<> RepoRemoteMedia::InsertMedias(const base::Context& ctx,
                                             std::span<const Medium> media) {
  for (const Medium& medium : media) {
    const auto meta_data = BX_TRY(medium.GetMetaData());
    if (!medium.remote_id || !meta_data) {
      return base::Errorf("cannot insert %s: a remote medium needs its remote id and metadata",
                          medium.String());
    }
    BX_TRY(
        InsertRemoteMedia(ctx, RemoteMedium{.remote_id = *medium.remote_id,
                                            .file_name = meta_data->name,
                                            .ts = medium.ts,
                                            .sha1 = meta_data->sha1_hash.value_or(Bytes()),
                                            .xxh3 = meta_data->xxh3_hash,
                                            .type = medium.type,
                                            .state = medium.state,
                                            .key = medium.key.value_or(Bytes()),
                                            .meta_data = *medium.meta_data,
                                            .updated_at = medium.updated_at.value_or(base::Time()),
                                            .version = medium.version,
                                            .format = medium.format,
                                            .liked = medium.liked == 1,
                                            .hidden = medium.hidden == 1}));
  }
  return base::Ok();
}

base::Result<> RepoRemoteMedia::SetRemoteMediaInfo(const base::Context& ctx,
                                                   const RemoteMedium& medium, int64_t id) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) { return SetRemoteMediaInfoTx(ctx, tx, medium, id); });
}

base::Result<> RepoRemoteMedia::SetRemoteMediaInfoTx(const base::Context& ctx, const Db& tx,
                                                     const RemoteMedium& medium, int64_t id) {
  const int64_t sort_order = SortKey(medium.ts, id);
  auto current = CurrentMetaData(ctx, tx, id, medium.read);
  if (!current) {
    if (current.error().Is(ErrChangedSinceRead())) return std::move(current).error();
    return base::Errorf("error getting local metadata: %w", current.error());
  }
  const Bytes meta_data = BX_TRY(MergedMetaData(*current, medium.meta_data));
  // The merge adds only labels and faces: the size is that of the incoming record.
  const std::optional<int64_t> size = SizeOf(medium);
  const InsertRemoteMediaParams p = InsertParams(medium);
  const SetRemoteMediaInformationParams row{
      p.file_name, p.sha1,  p.xxh3,       p.ts,      sort_order, p.remote_id, p.key,    meta_data,
      p.type,      p.state, p.updated_at, p.version, p.format,   p.liked,     p.hidden, id};
  const int64_t changed = BX_TRY(kSetPulledRecord(tx, ctx, {row}));
  if (changed != 1) {
    return base::Errorf("expected 1 row got %d when updating remote media info", changed);
  }
  return kSetPulledPlace(tx, ctx, {row, size});
}

base::Result<> RepoRemoteMedia::BackfillMediaSizes(const base::Context& ctx) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    for (const MediumWithoutSize& medium : BX_TRY(kMediaWithoutSize(tx, ctx))) {
      const auto size = RecordedSize(medium.meta_data);
      if (size && *size > 0) BX_TRY(kBackfillSize(tx, ctx, *size, medium.id));
    }
    return base::Ok();
  });
}

base::Result<> RepoRemoteMedia::RepairMedia(const MediaRepair& repair) {
  auto lock = WriteLock();
  return repair(q_, logger_);
}

}  // namespace brendolax::db
