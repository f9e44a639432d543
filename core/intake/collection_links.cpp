/*
 * Files one medium into collections by name, either creating what is missing or insisting that it
 * exists. Both ways go name by name, add the membership, then set the cover where there is none.
 * They stop at the first failure, so links made for earlier names stand until the caller's
 * transaction is rolled back.
 */
#include "core/intake/collection_links.h"

#include "core/base/format.h"
#include "core/base/stop.h"
#include "core/crypto/random.h"
#include "core/db/sql/sql_error.h"
#include "core/upload/album_filing.h"

namespace brendolax::intake {

namespace {

// A membership that exists already counts as made; any other refusal (a trigger, a
// collection that is gone) is the intake's failure.
base::Result<> AddMembership(const db::IntakeLinks& links, int64_t collection_id,
                             int64_t media_id) {
  // Trying the insert and sorting out the duplicate error afterwards makes it harmless to file the
  // same medium twice, also when `collections` repeats a name.
  auto added = links.AddMediaToCollection(collection_id, media_id);
  if (!added && db::IsDuplicateKeyError(added.error())) return base::Ok();
  return added;
}

}  // namespace

base::Result<> LinkLocalCollections(const db::IntakeLinks& links, int64_t media_id,
                                    const std::string& item_name,
                                    const std::vector<std::string>& collections) {
  for (const std::string& name : collections) {
    // The check comes before the lookup, so a name that gets no album does not leave an empty one
    // behind.
    if (!upload::IsFiledIntoAlbum(item_name, name)) continue;
    const db::Collection album = BX_TRY(links.FindOrCreateCollection(name, [] {
      auto key = crypto::RandomBytes(crypto::kKeySize);
      // The callback has to return a key and cannot pass an error on, so without random bytes the
      // program stops.
      if (!key) base::StopProgram(key.error().Message());
      return *std::move(key);
    }));
    BX_TRY(AddMembership(links, album.id, media_id));
    // `album` was read before the membership was added; a cover it already has is kept.
    if (!album.cover_media_id) BX_TRY(links.UpdateCoverId(media_id, album.id));
  }
  return base::Ok();
}

base::Result<> LinkImportedCollections(const db::IntakeLinks& links, int64_t media_id,
                                       const std::vector<std::string>& collections) {
  for (const std::string& name : collections) {
    auto found = links.FindCollectionByName(name);
    if (!found) return base::Errorf("find imported collection %q: %w", name, found.error());
    // A lookup that succeeds without a match is a failure of its own, since nothing is created
    // here.
    if (found->empty()) return base::Errorf("imported collection not found: %q", name);
    const db::Collection& collection = found->front();
    if (auto added = AddMembership(links, collection.id, media_id); !added) {
      return base::Errorf("add media %d to imported collection %q: %w", media_id, name,
                          added.error());
    }
    if (collection.cover_media_id) continue;
    if (auto cover = links.UpdateCoverId(media_id, collection.id); !cover) {
      return base::Errorf("set cover for imported collection %q: %w", name, cover.error());
    }
  }
  return base::Ok();
}

}  // namespace brendolax::intake
