// The writes of a pull's page in one transaction, and the record of an upload's
// confirmation: both meet a local medium whose upload the service has confirmed.
#include <bit>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "core/base/format.h"
#include "core/db/repo/repo_media_push.h"
#include "core/db/repo/repo_remote_media.h"
#include "core/db/repo/repo_uploads.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

namespace {

// A local medium not on the service yet, by the hashes its import found: in whatever state
// it is by now, since a trash or the trash emptied while its upload was confirmed is an
// edit of that medium, to be pushed once the row holds the service's id.
struct LocalOnlyHashes {
  int64_t id = 0;
  std::optional<int64_t> xxh3;
  std::optional<Bytes> sha1;

  auto Columns() { return std::tie(id, xxh3, sha1); }
};
constexpr query::Many<LocalOnlyHashes> kLocalOnlyHashes{
    "-- name: LocalOnlyHashes :many\n"
    "SELECT id, xxh3, sha1 FROM media WHERE remote_id IS NULL"
    " AND (xxh3 IS NOT NULL OR sha1 IS NOT NULL)\n"};

base::Result<> OneRowRecorded(int64_t changed) {
  if (changed == 1) return base::Ok();
  return base::Errorf("expected 1 row got %d when updating remote media info", changed);
}

SetUploadedMediaInformationParams UploadedParams(const UploadedMedium& m, int64_t id) {
  return {m.remote_id, m.file_name, m.key, m.version, m.format, m.state, m.updated_at, id};
}

// Row `id` holds the service's answer to its upload, and the albums it is the cover of
// go with the next push: a push that ran before the medium had its service id sent them
// without their cover. One transaction, so that a kill cannot leave the one without the
// other.
base::Result<> RecordUploadTx(const base::Context& ctx, const Db& tx, const UploadedMedium& m,
                              int64_t id) {
  BX_TRY(OneRowRecorded(BX_TRY(tx.SetUploadedMediaInformation(ctx, UploadedParams(m, id)))));
  return tx.MarkCollectionsDirtyByCoverMedia(ctx, id);
}

// The local media a pulled one may be, by XXH3 where both sides have one and by SHA-1
// otherwise; each is taken at most once.
class LocalOnlyMedia {
 public:
  explicit LocalOnlyMedia(std::vector<LocalOnlyHashes> rows) {
    for (LocalOnlyHashes& row : rows) {
      if (row.xxh3) by_xxh3_.emplace(*row.xxh3, row.id);
      if (row.sha1 && !row.sha1->empty()) by_sha1_.emplace(*row.sha1, row);
    }
  }

  // The local id of the medium `pulled` is, taken out of the candidates.
  std::optional<int64_t> Take(const RemoteMedium& pulled) {
    std::optional<int64_t> id;
    if (pulled.xxh3) {
      const int64_t xxh3 = std::bit_cast<int64_t>(*pulled.xxh3);
      if (auto it = by_xxh3_.find(xxh3); it != by_xxh3_.end()) id = it->second;
    }
    if (!id && !pulled.sha1.empty()) {
      auto [first, last] = by_sha1_.equal_range(pulled.sha1);
      for (auto it = first; it != last && !id; ++it) {
        // Two different XXH3 hashes are two different files, whatever SHA-1 says.
        if (!pulled.xxh3 || !it->second.xxh3) id = it->second.id;
      }
    }
    if (id) Forget(*id);
    return id;
  }

 private:
  void Forget(int64_t id) {
    std::erase_if(by_xxh3_, [&](const auto& entry) { return entry.second == id; });
    std::erase_if(by_sha1_, [&](const auto& entry) { return entry.second.id == id; });
  }

  std::multimap<int64_t, int64_t> by_xxh3_;
  std::multimap<Bytes, LocalOnlyHashes> by_sha1_;
};

}  // namespace

base::Result<> RepoRemoteMedia::RecordUploadedMedium(const base::Context& ctx,
                                                     const UploadedMedium& medium, int64_t id) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) { return RecordUploadTx(ctx, tx, medium, id); });
}

base::Result<std::vector<PageInsert>> RepoRemoteMedia::WriteRemoteMediaPage(
    const base::Context& ctx, const RemoteMediaPage& page) {
  auto lock = WriteLock();
  return TxR(q_, [&](const Db& tx) -> base::Result<std::vector<PageInsert>> {
    for (int64_t id : page.deletions) BX_TRY(DeleteMediumTx(ctx, tx, id));
    for (const KeptMediumEdit& e : page.kept) {
      BX_TRY(KeepPushedEditTx(ctx, tx, e.id, e.version, e.updated_at, e.meta_data));
    }
    for (const auto& [medium, id] : page.updates) BX_TRY(SetRemoteMediaInfoTx(ctx, tx, medium, id));

    std::vector<PageInsert> inserted;
    if (page.inserts.empty()) return inserted;
    inserted.reserve(page.inserts.size());
    LocalOnlyMedia local_only(BX_TRY(kLocalOnlyHashes(tx, ctx)));
    // Read once: a new row takes it and the next is one more; a refused insert is undone
    // with the sequence's step, and the next insert takes the same id again.
    std::optional<int64_t> next_id;
    for (const RemoteMedium& medium : page.inserts) {
      if (const std::optional<int64_t> id = local_only.Take(medium)) {
        const UploadedMedium uploaded{medium.remote_id, medium.file_name, medium.key,
                                      medium.version,   medium.format,    medium.state,
                                      medium.updated_at};
        BX_TRY(RecordUploadTx(ctx, tx, uploaded, *id));
        inserted.push_back({BX_TRY(tx.FindMediaById(ctx, *id)), true});
        continue;
      }
      // A service id stored already undoes only its own statement; the transaction goes
      // on. Any other refusal (a trigger, a full disk) is the page's failure.
      if (!next_id) next_id = BX_TRY(NextMediaId(ctx, tx));
      base::Result<Medium> row = InsertRemoteMediaTx(ctx, tx, medium, *next_id);
      if (row) ++*next_id;
      if (!row && !IsDuplicateKeyError(row.error())) return std::move(row).error();
      inserted.push_back({std::move(row), false});
    }
    return inserted;
  });
}

}  // namespace brendolax::db
