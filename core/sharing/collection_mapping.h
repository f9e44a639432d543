// How stored collections become the records shells get: titles, owners, counts
// and the cover ids in the form each kind of read gives them.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/repo/repo.h"
#include "core/sharing/collection_records.h"

namespace brendolax::sharing {

using CountMap = std::map<int64_t, int64_t>;
using CoverMap = std::map<int64_t, std::vector<int64_t>>;

// Most cover ids a listing shows for one collection.
inline constexpr size_t kListCovers = 4;

// The part of a stored name after its last folder separator; the whole name
// without one.
std::string_view CollectionTitle(std::string_view full_name);

// A fresh record: no count, no owner, and only the explicit cover.
Collection MapCollection(const db::Collection &row);
// With the count from `counts` (0 when absent), the given covers and the owner.
Collection MapCollectionWithOwner(const db::CollectionWithOwnerName &row,
                                  std::vector<int64_t> cover_ids, const CountMap &counts);

// The explicit cover, then the collection's entry of the cover map without it;
// at most 4.
std::vector<int64_t> ListFormCovers(const db::Collection &row, const CoverMap &covers);
// The explicit cover, then the 4 most recently updated active members without
// it.
base::Result<std::vector<int64_t>> SingleFormCovers(const base::Context &ctx, db::Repo &repo,
                                                    const db::Collection &row);

// The rows mapped in order, with counts and list-form covers read once for all.
base::Result<CollectionList> PopulateAndMapCollections(
    const base::Context &ctx, db::Repo &repo, const base::Logger &logger,
    std::span<const db::CollectionWithOwnerName> rows);

}  // namespace brendolax::sharing
