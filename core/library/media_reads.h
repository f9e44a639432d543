// The media lists that query ids name, one medium as an item, and the mapping
// of a row to the item shells display. A query id is the empty text (the
// timeline), a fixed "builtin:" id, a collection, person or label id
// ("builtin:person:12"), or any other text, which is searched for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/media_item.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/library/library_services.h"

namespace brendolax::library {

class MediaReads {
 public:
  explicit MediaReads(const LibraryServices &parts) : parts_(parts) {}

  // Every medium of the query, mapped, in the order of the store's answer;
  // requires a logged-in account. Free text never fails (a search failure gives
  // no media); a malformed prefix id fails with "invalid query: %s" or "invalid
  // query: %s %w".
  base::Result<std::vector<app::MediaItem>> GetMedia(std::string_view query);
  // Nothing when no row has the id.
  std::optional<app::MediaItem> GetItem(int64_t id);
  // Whether the medium is an active member of a collection; false when the read
  // fails.
  bool ItemHasCollections(int64_t id);
  // Every distinct local reference joined by "|||".
  base::Result<std::string> GetAllKnownLocalIdentifiers(const base::Context &ctx);

  // The item of a row with its thumbnail address; an empty item (logged) when
  // the row's video metadata does not decode.
  app::MediaItem MapMedium(const db::Medium &medium);
  // The cached "150sq" thumbnail's path, else the local reference, else empty.
  std::string Url(const db::Medium &medium);

 private:
  base::Result<std::vector<db::Medium>> ReadQuery(const base::Context &ctx, std::string_view query);
  base::Result<std::vector<db::Medium>> ReadPrefixed(const base::Context &ctx,
                                                     std::string_view query);

  LibraryServices parts_;
};

}  // namespace brendolax::library
