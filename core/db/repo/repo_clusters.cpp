// Face clusters: one row per person of the library, with its name, thumbnail face,
// hidden flag, service id and the dirty mark of a change the service must learn of.
#include "core/db/repo/repo_clusters.h"

#include <string>
#include <tuple>
#include <vector>

#include "core/base/format.h"
#include "core/db/queries/medium_columns.h"
#include "core/db/repo/face_rows.h"
#include "core/db/sql/like_pattern.h"
#include "core/db/sql/query_descriptor.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;

// The seven columns the cluster readers fill, in select order.
struct ClusterRow : Cluster {
  // The order must stay that of BX_CLUSTER_COLUMNS. Several fields share a type, so a swap could
  // compile and fill the wrong ones.
  auto Columns() { return std::tie(id, name, thumbnail_id, merged_with, hidden, remote_id, state); }
};
// For the two lookups that append updated_at and merged_at to the shared columns. Rows read by the
// other queries leave these two fields unset.
struct ClusterRowWithTime : Cluster {
  auto Columns() {
    return std::tie(id, name, thumbnail_id, merged_with, hidden, remote_id, state, updated_at,
                    merged_at);
  }
};
// The hidden flag is not selected, as the counting queries take only persons that are not hidden.
struct ClusterCountRow : ClusterWithCount {
  auto Columns() {
    return std::tie(cluster.id, cluster.name, cluster.thumbnail_id, cluster.merged_with,
                    cluster.remote_id, cluster.state, count);
  }
};
// Matches the RETURNING list of InsertCluster, which also goes without the hidden flag.
struct InsertedClusterRow : Cluster {
  auto Columns() { return std::tie(id, name, thumbnail_id, merged_with, remote_id, state); }
};

// A change here has to be made in the Columns of ClusterRow and ClusterRowWithTime too.
#define BX_CLUSTER_COLUMNS "id, name, thumbnail_id, merged_with, hidden, remote_id, state"

constexpr query::Many<ClusterRow> kGetAllClusters{
    "-- name: GetAllClusters :many\n"
    "SELECT " BX_CLUSTER_COLUMNS " FROM clusters WHERE state = 0\n"};
// Persons the service has given no id yet. One merged or reset before its first push is not
// listed, as only state 0 is taken.
constexpr query::Many<ClusterRow> kGetNewClusters{
    "-- name: GetNewClusters :many\n"
    "SELECT " BX_CLUSTER_COLUMNS " FROM clusters WHERE remote_id IS NULL AND state = 0\n"};
// The state is not checked, so that merges and resets made here reach the service along with
// renames. A changed person without a service id is left to GetNewClusters.
constexpr query::Many<ClusterRow> kGetLocallyUpdatedClusters{
    "-- name: GetLocallyUpdatedClusters :many\n"
    "SELECT " BX_CLUSTER_COLUMNS " FROM clusters WHERE dirty = 1 AND remote_id IS NOT NULL\n"};
constexpr query::One<ClusterRow, int64_t> kFindClusterById{
    "-- name: FindClusterById :one\n"
    "SELECT " BX_CLUSTER_COLUMNS " FROM clusters WHERE id = ?\n"};
// Finds merged and reset rows as well; the caller has to look at the state.
constexpr query::One<ClusterRowWithTime, std::string> kFindClusterByRemoteId{
    "-- name: FindClusterByRemoteId :one\n"
    "SELECT " BX_CLUSTER_COLUMNS ", updated_at, merged_at FROM clusters WHERE remote_id = ?\n"};
constexpr query::One<std::string, std::string> kMergedInto{
    "-- name: MergedInto :one\n"
    "SELECT into_remote_id FROM merged_clusters WHERE remote_id = ?\n"};
// Recorded merges followed at most this far (a longer chain is a loop).
constexpr int kMaxMergeHops = 16;
constexpr query::One<ClusterRowWithTime, int64_t> kFindClusterWithTimeById{
    "-- name: FindClusterWithTimeById :one\n"
    "SELECT " BX_CLUSTER_COLUMNS ", updated_at, merged_at FROM clusters WHERE id = ?\n"};
// The counterpart of the local changes below: it stores the service's own time and turns the row
// clean. It checks nothing itself and relies on the comparison in RepoClusters::TakeServicePerson.
constexpr query::Exec<std::string, bool, int64_t, base::Time, int64_t> kTakeServicePerson{
    "-- name: TakeServicePerson :exec\n"
    "UPDATE clusters SET name = ?, hidden = ?, thumbnail_id = ?, dirty = 0, updated_at = ?"
    " WHERE id = ?\n"};
// Two patterns together mean digits only: the first wants a digit in front, which rules out an
// empty id, the second refuses any other character. "123" passes and "12a" does not; without the
// check SQLite would cast "12a" to 12.
constexpr query::Many<int64_t> kGetRemoteClusters{
    "-- name: GetRemoteClusters :many\n"
    "SELECT CAST(remote_id AS INTEGER) FROM clusters WHERE remote_id IS NOT NULL"
    " AND remote_id GLOB '[0-9]*' AND remote_id NOT GLOB '*[^0-9]*'\n"};
// Counts rows of every state, hidden persons included.
constexpr query::One<int64_t> kCountFaceClusters{
    "-- name: CountFaceClusters :one\n"
    "SELECT COUNT(*) FROM clusters\n"};

// Persons with the distinct shown media their faces lie on, hidden persons left out.
#define BX_PERSON_COUNT(CONDITION)                                                      \
  "SELECT c.id, c.name, c.thumbnail_id, c.merged_with, c.remote_id, c.state,"           \
  " COUNT(DISTINCT fe.media_id) AS count FROM clusters c"                               \
  " JOIN face_embeddings fe ON c.id = fe.cluster_id JOIN media m ON m.id = fe.media_id" \
  " WHERE c.state = 0 AND c.hidden = FALSE" CONDITION                                   \
  " AND m.state <= 1 AND m.hidden = 0"                                                  \
  " GROUP BY c.id ORDER BY COUNT(DISTINCT fe.media_id) DESC LIMIT ?\n"
// A person with three faces on two shown media counts 2. The inner joins drop persons without any
// shown medium, so a count of 0 does not occur.
constexpr query::Many<ClusterCountRow, int64_t> kGetClustersWithCount{
    "-- name: GetClustersWithCount :many\n" BX_PERSON_COUNT("")};
// The condition stands before the LIMIT, so the name binds first and the limit second. The closing
// % is added in SQL, after the caller's text was escaped: "An" finds "Anna", while a % typed by
// the user is meant literally.
constexpr query::Many<ClusterCountRow, std::string, int64_t> kGetClustersWithCountWhereLike{
    "-- name: GetClustersWithCountWhereLike :many\n" BX_PERSON_COUNT(
        " AND c.name LIKE CONCAT(?, '%') ESCAPE '\\'")};

// Version 1 from the start keeps a cluster made here off the list of pending core-point
// migrations, which takes versions below 1.
constexpr query::One<InsertedClusterRow, std::string> kInsertCluster{
    "-- name: InsertCluster :one\n"
    "INSERT INTO clusters(name, core_points_version) VALUES (?, 1)"
    " RETURNING id, name, thumbnail_id, merged_with, remote_id, state\n"};
// Comes from the service, so it starts clean. The core-point version is not given and falls to the
// default of the table.
constexpr query::Exec<std::string, std::optional<int64_t>, std::optional<int64_t>, bool,
                      std::optional<std::string>, int64_t, base::Time>
    kInsertRemoteCluster{
        "-- name: InsertRemoteCluster :exec\n"
        "INSERT INTO clusters(name, thumbnail_id, merged_with, hidden, remote_id, state,"
        " updated_at, dirty) VALUES (?,?,?,?,?,?,?,0)\n"};
// Leaves the dirty mark alone; MarkClustersClean takes it off in a step of its own.
constexpr query::Exec<std::string, int64_t> kSetRemoteClusterInfo{
    "-- name: SetRemoteClusterInfo :exec\n"
    "UPDATE clusters SET remote_id = ? WHERE id = ?\n"};
// Only a row still as the push read it turns clean: a change made since stays dirty and
// goes with the next push.
constexpr query::Exec<int64_t, std::string, std::optional<int64_t>, bool, int64_t>
    kMarkClusterClean{
        "-- name: MarkClusterClean :exec\n"
        "UPDATE clusters SET dirty = 0 WHERE id = ? AND name = ?"
        " AND thumbnail_id IS ? AND hidden = ? AND state = ?\n"};
// Each change of a person stamps its time, to the fraction of a second: the pull keeps
// a change made here against an older record of the service by comparing the two.
constexpr query::Exec<std::string, bool, base::Time, int64_t> kRenameCluster{
    "-- name: RenameCluster :exec\n"
    "UPDATE clusters SET name = ?, dirty = ?, updated_at = ? WHERE id = ?\n"};
// The caller's flag is written as the new mark: true puts the change up for the push, false stores
// it as clean.
constexpr query::Exec<bool, bool, base::Time, int64_t> kSetHideCluster{
    "-- name: SetHideCluster :exec\n"
    "UPDATE clusters SET hidden = ?, dirty = ?, updated_at = ? WHERE id = ?\n"};
constexpr query::Exec<int64_t, bool, base::Time, int64_t> kSetFaceClusterThumbnail{
    "-- name: SetFaceClusterThumbnail :exec\n"
    "UPDATE clusters SET thumbnail_id = ?, dirty = ?, updated_at = ? WHERE id = ?\n"};
// The dirty mark stays as it was, so this choice of a thumbnail does not by itself put the person
// up for the push.
constexpr query::Exec<int64_t, int64_t> kUpdateClusterThumbnailNoDirty{
    "-- name: UpdateClusterThumbnailNoDirty :exec\n"
    "UPDATE clusters SET thumbnail_id = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?\n"};
// Goes by the face: a person's thumbnail is a face id, and the face knows the medium it lies on.
constexpr query::Many<int64_t, int64_t> kGetClustersWhereMediumIsThumbnail{
    "-- name: GetClustersWhereMediumIsThumbnail :many\n"
    "SELECT c.id FROM clusters c JOIN face_embeddings f ON c.thumbnail_id = f.id"
    " WHERE f.media_id = ?\n"};
// DISTINCT, because several faces of the cluster may lie on one medium.
constexpr query::Many<Medium, int64_t> kGetMediaForCluster{
    "-- name: GetMediaForCluster :many\n"
    "SELECT DISTINCT " BX_MEDIUM_M_COLUMNS
    " FROM media m INNER JOIN face_embeddings fe ON fe.media_id = m.id"
    " WHERE fe.cluster_id = ? AND m.state <= 1 AND m.hidden = 0 ORDER BY m.ts DESC\n"};

// Text for QueryContext rather than a typed query, so that GetFacesForCluster can give each stage
// of the read its own message. Faces on media that are not shown are left out, though they still
// belong to the cluster.
constexpr std::string_view kGetFacesForCluster =
    "SELECT f.embedding, f.id, f.media_id, f.model, f.topleft_x, f.topleft_y, f.width,"
    " f.height, f.representation, f.cluster_id, f.state, f.core FROM face_embeddings f"
    " JOIN media m ON f.media_id = m.id WHERE f.cluster_id = ? AND m.state <= 1"
    " AND m.hidden = 0";

// Moves the contents out of the row, which must not be used afterwards.
FaceEmbedding ToFace(StoredFace& row) { return std::move(row).ToFaceEmbedding(); }

// Cuts each row down to its Cluster part. The row types add only Columns, so no value is lost.
template <class Row>
std::vector<Cluster> Plain(std::vector<Row> rows) {
  return std::vector<Cluster>(rows.begin(), rows.end());
}

// No cluster and no error for no row.
template <class Row>
base::Result<std::optional<Cluster>> Optional(base::Result<Row> row) {
  if (row) return std::optional<Cluster>(std::move(*row));
  // Only the missing row turns into an empty result; any other error goes on to the caller, so a
  // failing database is not taken for an unknown person.
  if (row.error().Is(ErrNoRows())) return std::optional<Cluster>();
  return std::move(row).error();
}

}  // namespace

RepoClusters::~RepoClusters() = default;

base::Result<std::vector<Cluster>> RepoClusters::GetAllClusters(const Ctx& ctx) {
  auto lock = ReadLock();
  return Plain(BX_TRY(kGetAllClusters(q_, ctx)));
}

base::Result<std::vector<Cluster>> RepoClusters::GetNewClusters(const Ctx& ctx) {
  auto lock = ReadLock();
  return Plain(BX_TRY(kGetNewClusters(q_, ctx)));
}

base::Result<std::vector<Cluster>> RepoClusters::GetLocallyUpdatedClusters(const Ctx& ctx) {
  auto lock = ReadLock();
  auto rows = kGetLocallyUpdatedClusters(q_, ctx);
  if (!rows) return base::Errorf("failed to get dirty clusters: %w", rows.error());
  return Plain(std::move(*rows));
}

base::Result<std::optional<Cluster>> RepoClusters::FindClusterById(const Ctx& ctx, int64_t id) {
  auto lock = ReadLock();
  return Optional(kFindClusterById(q_, ctx, id));
}

base::Result<std::optional<Cluster>> RepoClusters::FindClusterByRemoteId(
    const Ctx& ctx, std::string_view remote_id) {
  auto lock = ReadLock();
  auto found = Optional(kFindClusterByRemoteId(q_, ctx, std::string(remote_id)));
  if (!found) return base::Errorf("failed to get cluster by remote id: %w", found.error());
  return found;
}

// Looks for a row first and for a recorded merge only when there is none, then starts over with
// the id the merge names. If "a" went into "b" and "b" into "c", and only "c" has a row here, a
// search for "a" finds "c" at the third look.
base::Result<std::optional<Cluster>> RepoClusters::FindClusterOrSurvivorByRemoteId(
    const Ctx& ctx, std::string_view remote_id) {
  auto lock = ReadLock();
  std::string id(remote_id);
  // Looks at the given id and at up to 16 that merges lead to. Records that form a loop, "a" into
  // "b" into "a", thus end in an empty result instead of running on.
  for (int hop = 0; hop <= kMaxMergeHops; ++hop) {
    auto found = Optional(kFindClusterByRemoteId(q_, ctx, id));
    if (!found) return base::Errorf("failed to get cluster by remote id: %w", found.error());
    // The row is returned in whatever state it is: a person merged here but not yet deleted comes
    // back as itself, with its merged_with for the caller to follow.
    if (*found) return found;
    auto into = kMergedInto(q_, ctx, id);
    if (!into) {
      // Neither a row nor a merge: the person is unknown here, which is no error.
      if (into.error().Is(ErrNoRows())) return std::nullopt;
      return base::Errorf("failed to get the merge of person %s: %w", id, into.error());
    }
    id = *std::move(into);
  }
  return std::nullopt;
}

base::Result<std::vector<int64_t>> RepoClusters::GetRemoteClusters(const Ctx& ctx) {
  auto lock = ReadLock();
  return kGetRemoteClusters(q_, ctx);
}

base::Result<int64_t> RepoClusters::CountFaceClusters(const Ctx& ctx) {
  auto lock = ReadLock();
  return kCountFaceClusters(q_, ctx);
}

base::Result<std::vector<ClusterWithCount>> RepoClusters::GetClustersWithCount(const Ctx& ctx,
                                                                               int64_t limit) {
  auto lock = ReadLock();
  auto rows = kGetClustersWithCount(q_, ctx, limit);
  if (!rows) return base::Errorf("failed to get all clusters: %w", rows.error());
  // Copies only the ClusterWithCount part of each row, as Plain does for clusters.
  return std::vector<ClusterWithCount>(rows->begin(), rows->end());
}

base::Result<std::vector<ClusterWithCount>> RepoClusters::GetClustersWithCountWhereLike(
    const Ctx& ctx, std::string_view prefix, int64_t limit) {
  auto lock = ReadLock();
  // Must be escaped with the backslash that the ESCAPE clause of the query names.
  auto rows = kGetClustersWithCountWhereLike(q_, ctx, EscapeLike(prefix), limit);
  if (!rows) return base::Errorf("failed to get clusters: %w", rows.error());
  return std::vector<ClusterWithCount>(rows->begin(), rows->end());
}

base::Result<Cluster> RepoClusters::InsertCluster(const Ctx& ctx, std::string_view name) {
  auto lock = WriteLock();
  // The returned cluster carries the id the database gave it, without a second read.
  return Cluster(BX_TRY(kInsertCluster(q_, ctx, std::string(name))));
}

base::Result<> RepoClusters::InsertClustersBulk(const Ctx& ctx, std::span<const Cluster> clusters) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    for (const Cluster& c : clusters) {
      // A record without a time of its own takes the present one. The first failing insert ends
      // the transaction, so a bulk is stored whole or not at all.
      BX_TRY(kInsertRemoteCluster(tx, ctx, c.name, c.thumbnail_id, c.merged_with, c.hidden,
                                  c.remote_id, c.state, c.updated_at.value_or(clock_.Now())));
    }
    return base::Ok();
  });
}

base::Result<> RepoClusters::SetRemoteClusterInfo(const Ctx& ctx, std::string_view remote_id,
                                                  int64_t id) {
  auto lock = WriteLock();
  return kSetRemoteClusterInfo(q_, ctx, std::string(remote_id), id);
}

// Expects the clusters as the push read them, not as they are now, because those values are the
// condition of the update. If "Ann" was pushed and the person has since been renamed "Anna", no
// row matches and the new name stays dirty. A row that does not match is no error.
base::Result<> RepoClusters::MarkClustersClean(const Ctx& ctx, std::span<const Cluster> pushed) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    for (const Cluster& c : pushed) {
      // The thumbnail is compared with IS, so a person without one matches too; with = a NULL
      // would never match and the row would stay dirty.
      if (auto done = kMarkClusterClean(tx, ctx, c.id, c.name, c.thumbnail_id, c.hidden, c.state);
          !done) {
        return base::Errorf("failed to mark cluster clean: %w", done.error());
      }
    }
    return base::Ok();
  });
}

// Takes over the service's version only if the person is still as the caller read it. The
// comparison and the write share one lock and one transaction, so no local change can slip in
// between and be overwritten. False means that the person has changed since and nothing was
// written.
base::Result<bool> RepoClusters::TakeServicePerson(const Ctx& ctx, const Cluster& read,
                                                   const Cluster& service) {
  auto lock = WriteLock();
  return TxR(q_, [&](const Db& tx) -> base::Result<bool> {
    // A row gone since the caller's read comes out as an error, not as false.
    const Cluster row = BX_TRY(kFindClusterWithTimeById(tx, ctx, read.id));
    // Every change here moves the time: compared here, not in SQL, as stored times carry
    // their own zones.
    if (row.name != read.name || row.hidden != read.hidden || row.state != read.state ||
        row.thumbnail_id.value_or(0) != read.thumbnail_id.value_or(0) ||
        row.updated_at != read.updated_at) {
      // Reached on any difference. A thumbnail that is NULL and one of 0 count as equal, so `read`
      // may hold either form.
      return false;
    }
    // Missing values get a fixed form: no thumbnail is stored as 0, which the comparison above
    // takes for none, and no time as a default base::Time.
    BX_TRY(kTakeServicePerson(tx, ctx, service.name, service.hidden,
                              service.thumbnail_id.value_or(0),
                              service.updated_at.value_or(base::Time()), read.id));
    return true;
  });
}

base::Result<> RepoClusters::RenameCluster(const Ctx& ctx, std::string_view name, int64_t id,
                                           bool dirty) {
  auto lock = WriteLock();
  // The time is read under the lock, so that of two changes the one written later also reads the
  // clock later.
  return kRenameCluster(q_, ctx, std::string(name), dirty, clock_.Now(), id);
}

base::Result<> RepoClusters::SetHideCluster(const Ctx& ctx, int64_t id, bool hidden, bool dirty) {
  auto lock = WriteLock();
  if (auto done = kSetHideCluster(q_, ctx, hidden, dirty, clock_.Now(), id); !done) {
    return base::Errorf("failed to hide cluster: %w", done.error());
  }
  return base::Ok();
}

base::Result<> RepoClusters::SetFaceClusterThumbnail(const Ctx& ctx, int64_t face_id, int64_t id,
                                                     bool dirty) {
  auto lock = WriteLock();
  // Face and cluster are both plain integers: the face id binds first, as the new thumbnail, and
  // the cluster id last, to pick the row.
  if (auto done = kSetFaceClusterThumbnail(q_, ctx, face_id, dirty, clock_.Now(), id); !done) {
    return base::Errorf("failed to set cluster thumbnail: %w", done.error());
  }
  return base::Ok();
}

// Takes the cluster before the face, the reverse of SetFaceClusterThumbnail; the compiler does not
// notice a swap.
base::Result<> RepoClusters::UpdateClusterThumbnailNoDirty(const Ctx& ctx, int64_t id,
                                                           int64_t face_id) {
  auto lock = WriteLock();
  if (auto done = kUpdateClusterThumbnailNoDirty(q_, ctx, face_id, id); !done) {
    return base::Errorf("failed to set cluster thumbnail: %w", done.error());
  }
  return base::Ok();
}

// May give several ids, as a medium can hold the thumbnail faces of more than one person, or an
// empty list.
base::Result<std::vector<int64_t>> RepoClusters::GetClustersWhereMediumIsThumbnail(
    const Ctx& ctx, int64_t media_id) {
  auto lock = ReadLock();
  auto ids = kGetClustersWhereMediumIsThumbnail(q_, ctx, media_id);
  if (!ids) {
    return base::Errorf("failed to get clusters where medium is thumbnail: %w", ids.error());
  }
  return ids;
}

base::Result<std::vector<FaceEmbedding>> RepoClusters::GetFacesForCluster(const Ctx& ctx,
                                                                          int64_t id) {
  auto lock = ReadLock();
  // The three messages stand for the query itself, the reading of one row and the end of the
  // iteration, so an error tells at which stage the read failed.
  return ReadEach(
      q_.QueryContext(ctx, kGetFacesForCluster, id),
      Wrapping({"failed to get faces for cluster: %w", "failed to scan face embedding: %w",
                "error iterating over face embeddings: %w"}),
      &ToFace);
}

base::Result<std::vector<Medium>> RepoClusters::GetMediaForCluster(const Ctx& ctx, int64_t id) {
  auto lock = ReadLock();
  // An id without a cluster or without shown media gives an empty list, newest first otherwise.
  return kGetMediaForCluster(q_, ctx, id);
}

}  // namespace brendolax::db
