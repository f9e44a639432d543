/*
 * Turns stored collection rows into the records for shells. MapCollection fills what the row alone
 * can tell, and MapCollectionWithOwner adds the count, covers and owner that the caller has read.
 * The two cover functions differ in their source and cap but share one ordering rule.
 * PopulateAndMapCollections ties these together for whole listings.
 */
#include "core/sharing/collection_mapping.h"

#include <algorithm>
#include <chrono>

namespace brendolax::sharing {

std::string_view CollectionTitle(std::string_view full_name) {
  const size_t last = full_name.rfind(db::kCollectionFolderSeparator);
  if (last == std::string_view::npos) return full_name;
  // A name that ends in the separator gives an empty title.
  return full_name.substr(last + db::kCollectionFolderSeparator.size());
}

Collection MapCollection(const db::Collection &row) {
  Collection c;
  c.id = row.id;
  c.name = std::string(CollectionTitle(row.name));
  c.full_name = row.name;
  c.updated_at = row.updated_at.FormatRFC3339(0);
  c.is_received_share = row.received_share;
  // A row without a recorded permission counts as writable.
  c.read_only = row.permission.has_value() && *row.permission == 0;
  if (row.cover_media_id) c.cover_media_ids.push_back(*row.cover_media_id);
  return c;
}

Collection MapCollectionWithOwner(const db::CollectionWithOwnerName &row,
                                  std::vector<int64_t> cover_ids, const CountMap &counts) {
  Collection c = MapCollection(row.collection);
  const auto count = counts.find(c.id);
  c.item_count = count == counts.end() ? 0 : count->second;
  // Replaces the cover that MapCollection put in, so `cover_ids` must already contain the explicit
  // one if it is to be shown.
  c.cover_media_ids = std::move(cover_ids);
  if (row.collection.owner_id) {
    // The owner's id is kept even when the names are missing, which then become empty.
    c.created_by = User{*row.collection.owner_id, row.owner_first_name.value_or(""),
                        row.owner_last_name.value_or("")};
  }
  return c;
}

namespace {

// The explicit cover first, then `candidates` without it, at most `limit` ids.
std::vector<int64_t> CoversWithExplicitFirst(const db::Collection &row,
                                             std::span<const int64_t> candidates, size_t limit) {
  std::vector<int64_t> ids;
  if (row.cover_media_id) ids.push_back(*row.cover_media_id);
  for (int64_t id : candidates) {
    if (ids.size() >= limit) break;
    // An unset cover differs from every id, so nothing is dropped then. With cover 7, candidates
    // 9, 7, 5, 3 and a limit of 4 the result is 7, 9, 5, 3.
    if (row.cover_media_id != id) ids.push_back(id);
  }
  return ids;
}

}  // namespace

std::vector<int64_t> ListFormCovers(const db::Collection &row, const CoverMap &covers) {
  const auto entry = covers.find(row.id);
  // Without an entry in the map the explicit cover, if there is one, is all that remains.
  if (entry == covers.end()) return CoversWithExplicitFirst(row, {}, kListCovers);
  return CoversWithExplicitFirst(row, entry->second, kListCovers);
}

base::Result<std::vector<int64_t>> SingleFormCovers(const base::Context &ctx, db::Repo &repo,
                                                    const db::Collection &row) {
  const std::vector<int64_t> latest =
      BX_TRY(repo.GetCoverMediaIds(ctx, row.id, static_cast<int64_t>(kListCovers)));
  // No cap: an explicit cover outside the latest four makes five.
  return CoversWithExplicitFirst(row, latest, kListCovers + 1);
}

base::Result<CollectionList> PopulateAndMapCollections(
    const base::Context &ctx, db::Repo &repo, const base::Logger &logger,
    std::span<const db::CollectionWithOwnerName> rows) {
  const auto start = std::chrono::steady_clock::now();
  // One read for all collections here and one for the covers below, so the number of queries does
  // not grow with the number of rows.
  const CountMap counts = BX_TRY(repo.GetCollectionMediaCount(ctx));
  logger.Debug("get collection counts took", "duration", std::chrono::steady_clock::now() - start,
               "results", counts.size());
  const CoverMap covers = BX_TRY(repo.GetAllCoverMediaIds(ctx));
  CollectionList list;
  list.reserve(rows.size());
  for (const db::CollectionWithOwnerName &row : rows) {
    list.push_back(MapCollectionWithOwner(row, ListFormCovers(row.collection, covers), counts));
  }
  return list;
}

}  // namespace brendolax::sharing
