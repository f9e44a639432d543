// Media rows by their identifiers and hashes, the duplicate rule of the import, local
// references and buckets, and the rows of local media not imported yet.
#include "core/db/repo/repo_media.h"

#include <bit>
#include <utility>

#include "core/base/format.h"
#include "core/base/joined_error.h"
#include "core/db/sql/query_descriptor.h"
#include "core/db/sql/savepoint.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

namespace {

// face_embeddings is a vector table: no foreign key takes its rows with the medium.
constexpr query::Exec<std::optional<std::string>> kDeleteFacesOfRemoteMedium{
    "-- name: DeleteFaceEmbeddingsByMediaRemoteId :exec\n"
    "DELETE FROM face_embeddings WHERE media_id = (SELECT id FROM media WHERE remote_id = ?);\n"};

// Folds a missing row and a failed read into the same empty result, so a caller that must tell the
// two apart has to look at the error itself, as FindMediaByRemoteId does.
std::optional<Medium> Found(base::Result<Medium> row) {
  if (!row) return std::nullopt;
  return *std::move(row);
}

// The list form of Found: an error becomes an empty list. Don't base a write on that emptiness;
// ApplyDuplicateRule takes the unfolded result for this reason.
std::vector<Medium> FoundAll(base::Result<std::vector<Medium>> rows) {
  if (!rows) return {};
  return *std::move(rows);
}

// The duplicate rule over the rows `found` carrying the hash: the hash is stored when
// none does, and stays the medium's own when only the medium itself does.
template <class Store>
base::Result<DuplicateCheck> ApplyDuplicateRule(const base::Context& ctx, const Db& q, int64_t id,
                                                std::string_view hash,
                                                base::Result<std::vector<Medium>> found,
                                                Store store) {
  // A failed search must end here. Taken for an empty one, it would let the hash be stored
  // although another row may already carry it.
  if (!found) return base::Errorf("error finding media by %s: %w", hash, found.error());
  if (found->empty()) {
    // Without this read an id that matches no row would report the hash stored.
    auto exists = q.FindMediaById(ctx, id);
    // `store` runs only once the row has been read; otherwise the read's error takes its place and
    // leaves through the same message.
    auto stored = exists ? store() : base::Result<>(exists.error());
    if (!stored) return base::Errorf("error setting %s: %w", hash, stored.error());
    return DuplicateCheck{{}, true};
  }
  // For id 7, rows {7} mean the hash is already its own: stored, without a write. Rows {7, 9} come
  // back whole with stored false, so the returned duplicates can include the medium that was asked
  // about.
  if (found->size() == 1 && found->front().id == id) return DuplicateCheck{{}, true};
  return DuplicateCheck{*std::move(found), false};
}

}  // namespace

// The header declares this destructor pure, but derived destructors still call it, so it needs a
// body.
RepoMedia::~RepoMedia() = default;

std::optional<Medium> RepoMedia::FindMediaById(const base::Context& ctx, int64_t id) {
  // The lock lives until the return value is built, so the read finishes under it. It is not
  // re-entrant: code that already holds it has to go to q_ directly, not through another method
  // that locks.
  auto lock = ReadLock();
  return Found(q_.FindMediaById(ctx, id));
}

base::Result<std::optional<Medium>> RepoMedia::FindMediaByRemoteId(const base::Context& ctx,
                                                                   api::ID id) {
  auto lock = ReadLock();
  auto row = q_.FindMediaByRemoteId(ctx, id.String());
  if (row) return std::optional<Medium>(*std::move(row));
  // Only the no-rows error means that the library lacks the medium; any other error goes on to the
  // caller as a failure.
  if (row.error().Is(ErrNoRows())) return std::optional<Medium>();
  return std::move(row).error();
}

std::optional<Medium> RepoMedia::FindMediaByLocalReference(const base::Context& ctx,
                                                           std::string_view local_reference) {
  auto lock = ReadLock();
  return Found(q_.FindMediaByLocalReference(ctx, std::string(local_reference)));
}

std::vector<Medium> RepoMedia::FindMediaBySha1(const base::Context& ctx, const Bytes& sha1) {
  auto lock = ReadLock();
  return FoundAll(q_.FindMediaBySha1(ctx, sha1));
}

std::vector<Medium> RepoMedia::FindMediaByXXH3(const base::Context& ctx, uint64_t xxh3) {
  auto lock = ReadLock();
  // The query takes a signed integer, so the hash keeps its bits and not its numeric value:
  // 0xFFFFFFFFFFFFFFFF is searched as -1. SetXxh3OrFindDuplicates converts the same way, and the
  // two must stay alike or stored hashes are no longer found.
  return FoundAll(q_.FindMediaByXXH3(ctx, std::bit_cast<int64_t>(xxh3)));
}

std::vector<Medium> RepoMedia::FindNonLocalBySha1(const base::Context& ctx, const Bytes& sha1) {
  auto lock = ReadLock();
  return FoundAll(q_.FindNonLocalBySha1(ctx, sha1));
}

std::vector<Medium> RepoMedia::FindRemoteOnlyByFileName(const base::Context& ctx,
                                                        std::string_view file_name) {
  auto lock = ReadLock();
  return FoundAll(q_.FindRemoteOnlyByFileName(ctx, std::string(file_name)));
}

base::Result<std::vector<GetMediaHashesRow>> RepoMedia::GetMediaHashes(const base::Context& ctx) {
  return Read<&Db::GetMediaHashes>(ctx);
}

base::Result<std::vector<std::string>> RepoMedia::GetAllKnownLocalIdentifiers(
    const base::Context& ctx) {
  auto lock = ReadLock();
  std::vector<std::string> references;
  // Entries without a reference are skipped, so the result can be shorter than what the query
  // returned. A failed query returns its error and not a partial list.
  for (auto& reference : BX_TRY(q_.GetAllLocalIdentifiers(ctx))) {
    if (reference) references.push_back(*std::move(reference));
  }
  return references;
}

base::Result<std::vector<int64_t>> RepoMedia::GetCacheableMedia(const base::Context& ctx) {
  return Read<&Db::GetCacheableMedia>(ctx);
}

base::Result<std::vector<Medium>> RepoMedia::GetLocalAvailableMedia(const base::Context& ctx) {
  return Read<&Db::GetLocalAvailableMedia>(ctx);
}

base::Result<std::vector<Medium>> RepoMedia::GetDownloadableMedia(const base::Context& ctx) {
  return Write<&Db::GetDownloadableMedia>(ctx);
}

base::Result<DuplicateCheck> RepoMedia::SetSha1OrFindDuplicates(const base::Context& ctx,
                                                                int64_t id, const Bytes& sha1) {
  // Held across the search and the write: of two imports of one content only the first
  // stores the hash.
  auto lock = WriteLock();
  // The search is an argument, so it has finished before the rule starts; the lambda writes only
  // if the rule calls it. Both go to q_ because the public FindMediaBySha1 would ask again for the
  // lock held here, and would also hide a failed read as no match.
  return ApplyDuplicateRule(ctx, q_, id, "sha1", q_.FindMediaBySha1(ctx, sha1), [&] {
    return q_.SetMediaSha1(ctx, SetMediaSha1Params{sha1, id});
  });
}

base::Result<DuplicateCheck> RepoMedia::SetXxh3OrFindDuplicates(const base::Context& ctx,
                                                                int64_t id, uint64_t xxh3) {
  // One conversion serves both the search and the write, so both see the same bits. A hash of 2^63
  // or more becomes negative, which is harmless because it is only matched for equality and never
  // ordered here.
  const int64_t bits = std::bit_cast<int64_t>(xxh3);
  auto lock = WriteLock();
  return ApplyDuplicateRule(ctx, q_, id, "xxh3", q_.FindMediaByXXH3(ctx, bits), [&] {
    return q_.SetMediaXxh3(ctx, SetMediaXxh3Params{bits, id});
  });
}

base::Result<> RepoMedia::SetMediaLocalReferenceById(
    const base::Context& ctx, int64_t id, const std::optional<std::string>& local_reference) {
  return Write<&Db::SetMediaLocalReference>(ctx, SetMediaLocalReferenceParams{local_reference, id});
}

base::Result<> RepoMedia::SetMediaLocalBucketById(const base::Context& ctx, int64_t id,
                                                  std::string_view bucket) {
  return Write<&Db::SetMediaLocalBucket>(ctx, SetMediaLocalBucketParams{std::string(bucket), id});
}

base::Result<> RepoMedia::DeleteMediaByRemoteId(const base::Context& ctx,
                                                std::string_view remote_id) {
  const std::optional<std::string> id{std::string(remote_id)};
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    // Faces go first: their statement finds the medium's id through its media row. With the row
    // already deleted the subquery would match nothing and the faces would stay behind.
    BX_TRY(kDeleteFacesOfRemoteMedium(tx, ctx, id));
    return tx.DeleteMediaByRemoteId(ctx, id);
  });
}

// IntakeTx does the writing; this method supplies the write lock, the transaction and the current
// time. Use RunIntakeBatch for many items, which shares one lock and one transaction among them.
base::Result<Medium> RepoMedia::InsertNotImported(const base::Context& ctx,
                                                  const NotImportedMedium& medium) {
  auto lock = WriteLock();
  // One transaction: a row never stays behind without its sort key.
  return TxR(
      q_, [&](const Db& tx) { return IntakeTx(ctx, tx, clock_.Now()).InsertNotImported(medium); });
}

// `out.committed` is both the index of the next item and the number of items done. With count 5
// and a failure at index 2, items 0 and 1 are committed, committed is 2, result holds the step's
// error, and items 3 and 4 are not tried.
IntakeBatchResult RepoMedia::RunIntakeBatch(const base::Context& ctx, size_t count,
                                            const IntakeStep& step) {
  auto lock = WriteLock();
  IntakeBatchResult out;
  base::Result<> committed = Tx(q_, [&](const Db& tx) -> base::Result<> {
    const IntakeTx items(ctx, tx, clock_.Now());
    for (; out.committed < count; ++out.committed) {
      Savepoint item = BX_TRY(Savepoint::Begin(*tx.tx()));
      // The step runs with the write lock held, so it must write through `items`; calling a
      // locking method of the repository from inside it may wait forever.
      if (base::Result<> taken = step(out.committed, items); !taken) {
        out.result = std::move(taken);
        items.ForgetAlbums();
        // The step's error travels in `out.result`, while the transaction gets only the outcome of
        // the rollback. Returning the step's error here would make the transaction fail and undo
        // the earlier items too.
        return item.Rollback();
      }
      // An item counts only after its savepoint is released, since the loop increments afterwards.
      // A failed release fails the whole transaction, unlike a failed step.
      BX_TRY(item.Release());
    }
    return base::Ok();
  });
  if (!committed) {
    // Nothing of the batch stayed.
    out.committed = 0;
    // The loop may have counted items before the transaction failed, hence the reset above. A step
    // may have failed as well, so its error is joined with the transaction's and not overwritten.
    out.result = base::JoinErrors(std::move(out.result), std::move(committed));
  }
  return out;
}

base::Result<> RepoMedia::DeleteNotImported(const base::Context& ctx,
                                            std::span<const std::string> local_references) {
  auto lock = WriteLock();
  // No transaction surrounds the loop: if the second of three references fails, the first stays
  // deleted and the third is not tried. The lock covers the whole list, so other users of the
  // repository see it before or after the run, not halfway.
  for (const std::string& reference : local_references) {
    BX_TRY(q_.DeleteNotImportedItem(ctx, reference));
  }
  return base::Ok();
}

base::Result<int64_t> RepoMedia::DeleteNotImportedByType(const base::Context& ctx, int64_t type) {
  return Write<&Db::DeleteNotImportedMediaByType>(ctx, type);
}

base::Result<int64_t> RepoMedia::DeleteNotImportedByCollection(const base::Context& ctx,
                                                               std::string_view bucket) {
  return Write<&Db::DeleteNotImportedMediaByCollection>(ctx, std::string(bucket));
}

}  // namespace brendolax::db
