/*
 * Finds, creates and fills the collections for a medium's intake, with every read and write on the
 * caller's transaction. Albums found or created are kept by name for later items, and a new cover
 * goes to the database first and then to the kept copies.
 */
#include "core/db/repo/intake_links.h"

#include <optional>
#include <utility>

namespace brendolax::db {

base::Result<Collection> FindOrCreateCollectionTx(const base::Context& ctx, const Db& tx,
                                                  const std::string& name, const Bytes& key,
                                                  base::Time created_at) {
  std::optional<Collection> best;
  for (Collection& c : BX_TRY(tx.FindCollectionByName(ctx, name))) {
    // Received shares, ad hoc and inactive collections of the same name do not count, so a new
    // collection may be created beside them.
    const bool own_active = c.state == 0 && !c.received_share && !c.is_adhoc;
    if (own_active && (!best || c.id < best->id)) best = std::move(c);
  }
  if (best) return std::move(*best);
  return tx.InsertLocalCollection(ctx, {name, created_at, key});
}

base::Result<std::vector<Collection>> IntakeLinks::FindCollectionByName(
    const std::string& name) const {
  return tx_.FindCollectionByName(ctx_, name);
}

base::Result<Collection> IntakeLinks::FindOrCreateCollection(
    const std::string& name, const std::function<Bytes()>& new_key) const {
  if (auto kept = albums_.find(name); kept != albums_.end()) return kept->second;
  // new_key() runs for every name not yet kept, even when the collection turns out to exist and
  // the key goes unused.
  Collection album = BX_TRY(FindOrCreateCollectionTx(ctx_, tx_, name, new_key(), now_));
  albums_.insert_or_assign(name, album);
  return album;
}

base::Result<> IntakeLinks::AddMediaToCollection(int64_t collection_id, int64_t media_id) const {
  return tx_.AddMediaToCollection(ctx_, {collection_id, media_id, now_});
}

base::Result<> IntakeLinks::UpdateCoverId(int64_t media_id, int64_t collection_id) const {
  BX_TRY(tx_.UpdateCollectionCover(ctx_, {media_id, now_, collection_id}));
  // The map is keyed by the name as spelled, so "Trip" and "trip" can hold two copies of one
  // collection; the loop therefore does not stop at the first match.
  for (auto& [name, album] : albums_) {
    if (album.id == collection_id) album.cover_media_id = media_id;
  }
  return base::Ok();
}

}  // namespace brendolax::db
