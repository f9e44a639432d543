// The records of the repository's timeline grid, collection, membership, received-share
// and user operations, whose declarations repo_grid_collections.inc adds to Repo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/db/queries/collection_media_queries.h"
#include "core/db/queries/collection_queries.h"
#include "core/db/queries/grid_queries.h"
#include "core/db/queries/records.h"
#include "core/db/repo/grid_rows.h"
#include "core/db/repo/grid_source.h"

namespace brendolax::db {

// A collection with the names of its owner's user row; both absent for the account's own
// collections and for owners without a row.
struct CollectionWithOwnerName {
  Collection collection;
  std::optional<std::string> owner_first_name;
  std::optional<std::string> owner_last_name;
};

// The folder separator inside collection names: "Holidays|||2024|||Rome" is Rome in the
// folder 2024 of the folder Holidays; a name that ends in it is a folder.
inline constexpr std::string_view kCollectionFolderSeparator = "|||";

// The name that renaming the collection called `name` to `title` gives: its folder path
// kept, the title replaced. A path that is only a leading separator is dropped.
std::string RenamedCollection(std::string_view name, std::string_view title);

// "expected 1 row got %d when updating <what>" unless exactly one row changed.
base::Result<> ExpectOneRowUpdated(int64_t changed, std::string_view what);

}  // namespace brendolax::db
