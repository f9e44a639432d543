/*
 * Finds media that share an xxh3 or sha1 hash, keeps one of each group and puts the others in the
 * trashed state. The work runs in three stages, each reported through the observer: grouping and
 * choosing, merging the copies' collections into the kept medium, then trashing the copies.
 * Merging comes before trashing, so a merge that fails ends the run with the copies still in
 * place. A sync is started only after all stages succeeded.
 */
#include "core/library/deduplication.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "core/db/repo/repo_types.h"

namespace brendolax::library {
namespace {

std::string LowerHex(const db::Bytes &bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

// Groups of rows joined by equal hashes: each row points towards its group's
// first row.
class Groups {
 public:
  explicit Groups(size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
  // Returns the root, and on the way points each visited row at its grandparent, which keeps later
  // lookups short.
  size_t Find(size_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  void Join(size_t a, size_t b) {
    a = Find(a), b = Find(b);
    // The smaller index becomes the root, so a group's root is its first row. If row 2 shares its
    // xxh3 with row 0 and its sha1 with row 1, parent_[2] becomes 0, then parent_[1] becomes 0,
    // and all three are one group.
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<size_t> parent_;
};

}  // namespace

base::Result<> Deduplication::Deduplicate(const base::Context &ctx,
                                          app::AsyncTaskObserver &observer) {
  std::vector<db::GetMediaHashesRow> rows = BX_TRY(parts_.repo.GetMediaHashes(ctx));
  // The store gives the rows in no fixed order; by id, the same library always
  // keeps the same medium.
  std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
  observer.SetTotal(static_cast<int64_t>(rows.size()));
  observer.SetMessage("Identifying duplicates");

  Groups groups(rows.size());
  std::map<int64_t, size_t> xxh3_holders;
  std::map<std::string, size_t> sha1_holders;
  for (size_t p = 0; p < rows.size(); ++p) {
    const db::GetMediaHashesRow &row = rows[p];
    if (row.xxh3) {
      // emplace leaves an existing entry alone, so the holder stays the first row with this hash.
      auto [holder, added] = xxh3_holders.emplace(*row.xxh3, p);
      if (!added) {
        parts_.logger.Debug("duplicate found", "id", row.id, "xxh3", *row.xxh3, "originalID",
                            rows[holder->second].id);
        groups.Join(p, holder->second);
      }
    }
    // An empty hash counts as none; otherwise all rows with one would be joined.
    if (row.sha1 && !row.sha1->empty()) {
      const std::string sha1 = LowerHex(*row.sha1);
      auto [holder, added] = sha1_holders.emplace(sha1, p);
      if (!added) {
        parts_.logger.Debug("duplicate found", "id", row.id, "sha1", sha1, "originalID",
                            rows[holder->second].id);
        groups.Join(p, holder->second);
      }
    }
    observer.SetFinished(static_cast<int64_t>(p));
  }

  std::map<size_t, std::vector<int64_t>> members;  // by the group's first row, ids ascending
  for (size_t p = 0; p < rows.size(); ++p) members[groups.Find(p)].push_back(rows[p].id);
  std::vector<int64_t> duplicates;
  std::map<int64_t, std::vector<int64_t>> merges;  // kept medium → its copies' collections
  for (const auto &[first, ids] : members) {
    if (ids.size() < 2) continue;
    // The lowest id is kept unless a copy is uploaded; then the first uploaded one is. For ids 4,
    // 7 and 9 with 7 and 9 uploaded, 7 is kept, and 4 and 9 become duplicates.
    int64_t kept = ids.front();
    for (int64_t id : ids) {
      auto medium = parts_.repo.FindMediaById(ctx, id);
      if (medium && medium->state == db::kUploadStateUploaded) {
        kept = id;
        break;
      }
    }
    // Creates the entry even if the copies are in no collection, so the merge total counts groups.
    std::vector<int64_t> &merged = merges[kept];
    for (int64_t id : ids) {
      if (id == kept) continue;
      duplicates.push_back(id);
      std::vector<int64_t> collections = BX_TRY(parts_.repo.GetCollectionsForMedium(ctx, id));
      merged.insert(merged.end(), collections.begin(), collections.end());
    }
  }
  std::sort(duplicates.begin(), duplicates.end());
  parts_.logger.Info("found duplicates", "count", duplicates.size());

  observer.SetMessage("Merging collections");
  observer.SetTotal(static_cast<int64_t>(merges.size()));
  int64_t c = 0;
  for (auto &[kept, collections] : merges) {
    // std::unique removes only neighbouring repeats, so the ids are sorted first.
    std::sort(collections.begin(), collections.end());
    collections.erase(std::unique(collections.begin(), collections.end()), collections.end());
    for (int64_t collection : collections) BX_TRY(MergeMemberships(ctx, kept, collection));
    observer.SetFinished(c++);
  }

  observer.SetMessage("Deleting duplicates");
  observer.SetTotal(static_cast<int64_t>(duplicates.size()));
  for (size_t q = 0; q < duplicates.size(); ++q) {
    const int64_t id = duplicates[q];
    // An error here ends the run with the earlier copies already trashed and no sync started.
    auto trashed = BX_TRY(actions_.ModifyItem(ctx, id, [](db::Medium &m) {
      m.state = db::kUploadStateTrashed;
      return true;
    }));
    if (trashed) parts_.hub.MediaRemoved(id);
    observer.SetFinished(static_cast<int64_t>(q));
  }
  parts_.start_sync();
  parts_.logger.Info("deduplication finished");
  return base::Ok();
}

base::Result<> Deduplication::MergeMemberships(const base::Context &ctx, int64_t kept,
                                               int64_t collection) {
  auto added = parts_.repo.AddMediaToCollection(ctx, collection, kept);
  if (added) {
    parts_.hub.OnMediaAdded(collection, kept);
    return base::Ok();
  }
  // A constraint error is taken to mean that the kept medium already has a row in this collection;
  // other errors are returned.
  if (!db::IsConstraintError(added.error())) return added;
  auto membership = parts_.repo.GetCollectionMedia(ctx, collection, kept);
  // An existing row in state 1 is set to 0 and announced like a new one; with another state, or
  // when the row cannot be read, nothing changes.
  if (membership && membership->state == 1) {
    BX_TRY(parts_.repo.SetCollectionMediaState(ctx, collection, kept, 0));
    parts_.hub.OnMediaAdded(collection, kept);
    return base::Ok();
  }
  parts_.logger.Debug("media is already part of the album, skipping...", "collectionId", collection,
                      "mediaId", kept, "err", added.error());
  return base::Ok();
}

}  // namespace brendolax::library
