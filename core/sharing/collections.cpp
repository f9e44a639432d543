/*
 * Carries out what shells ask of collections: reading, creating, renaming and deleting them, and
 * changing their members and covers. Rows come from the repository, pass through the mapping
 * functions and leave as records, while changes to single collections are announced through the
 * observer hub. Adding and removing media go item by item through AddOne and RemoveOne, whose
 * results decide whether the cover has to change afterwards. The object keeps no collection state
 * of its own, so each call reads the row it needs afresh.
 */
#include "core/sharing/collections.h"

#include <charconv>
#include <utility>
#include <vector>

#include "core/base/format.h"
#include "core/crypto/random.h"
#include "core/db/repo/setting_keys.h"
#include "core/db/sql/sql_error.h"
#include "core/sharing/collection_mapping.h"
#include "core/utils/number/id_list.h"
#include "core/utils/run/timing.h"

namespace brendolax::sharing {

namespace {

constexpr size_t kCollectionKeySize = 32;
constexpr int64_t kMembershipActive = 0;
constexpr int64_t kMembershipRemoved = 1;

base::Error CollectionNotFound(int64_t id) { return base::Errorf("collection not found: %d", id); }

// "1,2,3", as the debug lines show a list of media.
std::string IdsText(std::span<const int64_t> ids) {
  std::vector<std::string> texts;
  for (int64_t id : ids) texts.push_back(std::to_string(id));
  return utils::Join(texts, ",");
}

// The whole text must be a decimal number that fits 64 bits without a sign: "42" gives 42, while
// "42a", "-1" and a number too large give nothing.
std::optional<uint64_t> ParseAccountId(const std::optional<std::string> &text) {
  if (!text) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

}  // namespace

// Only a received share can be read-only here, and only with a recorded permission of 0; a share
// without a recorded permission accepts changes.
bool IsReadOnly(const db::Collection &row) {
  return row.received_share && row.permission.has_value() && *row.permission == 0;
}

Collections::Collections(std::shared_ptr<db::Repo> repo, app::ObserverHub &hub, base::Logger logger)
    : repo_(std::move(repo)), hub_(hub), logger_(std::move(logger)) {}

void Collections::RegisterCollectionObserver(
    std::shared_ptr<app::CollectionObserver> observer) const {
  // Logged first, because the observer is moved into the hub on the next line.
  logger_.Debug("called RegisterCollectionObserver", "id", observer->Identifier());
  hub_.RegisterCollectionObserver(std::move(observer));
}

void Collections::UnregisterCollectionObserver(const app::CollectionObserver &observer) const {
  logger_.Debug("called UnregisterCollectionObserver", "id", observer.Identifier());
  hub_.UnregisterCollectionObserver(observer);
}

std::string Collections::CollectionQuery(int64_t id) {
  // For example, id 12 gives "builtin:collection:12".
  return "builtin:collection:" + std::to_string(id);
}

base::Result<Collection> Collections::GetCollection(const base::Context &ctx, int64_t id) const {
  logger_.Debug("called GetCollection", "collectionId", id);
  return utils::MeasureDurationV(logger_, "GetCollection", [&]() -> base::Result<Collection> {
    const auto row = repo_->GetCollectionById(ctx, id);
    if (!row) return base::Errorf("could not find collection with id: %d", id);
    // The single form, which can hold five ids where a listing stops at four.
    std::vector<int64_t> covers = BX_TRY(SingleFormCovers(ctx, *repo_, row->collection));
    const int64_t count = BX_TRY(repo_->GetCollectionMediaCountForId(ctx, id));
    // A map with one entry lets a single read use the same mapping as the listings.
    Collection c = MapCollectionWithOwner(*row, std::move(covers), CountMap{{id, count}});
    if (row->collection.share_link) c.share_link = *row->collection.share_link;
    return c;
  });
}

base::Result<CollectionList> Collections::List(const base::Context &ctx, bool writable_only) const {
  // The two reads differ only in which rows they return; counts and covers are added in the same
  // way for both.
  const std::vector<db::CollectionWithOwnerName> rows =
      BX_TRY(writable_only ? repo_->GetWritableCollections(ctx) : repo_->GetCollections(ctx));
  return PopulateAndMapCollections(ctx, *repo_, logger_, rows);
}

base::Result<CollectionList> Collections::GetCollections(const base::Context &ctx) const {
  logger_.Debug("called GetCollections");
  return utils::MeasureDurationV(logger_, "GetCollections", [&] { return List(ctx, false); });
}

base::Result<CollectionList> Collections::GetWriteableCollections(const base::Context &ctx) const {
  logger_.Debug("called GetWriteableCollections");
  return List(ctx, true);
}

base::Result<Collection> Collections::Create(const base::Context &ctx, const std::string &name,
                                             const std::optional<base::Time> &updated_at) const {
  // Every collection gets a fresh random key of its own, and a failure to draw one ends the call
  // before anything is stored.
  const crypto::Bytes key = BX_TRY(crypto::RandomBytes(kCollectionKeySize));
  const db::Collection row = BX_TRY(repo_->InsertNewCollection(ctx, name, key, updated_at));
  // Mapped from the row alone, so the record has no owner and a count of 0, which fits a
  // collection that has just been made.
  Collection c = MapCollection(row);
  // Observers hear of the collection only once its row exists, so they can read it by this id.
  hub_.OnCollectionCreated(row.id);
  return c;
}

base::Result<Collection> Collections::CreateCollection(const base::Context &ctx,
                                                       const std::string &name) const {
  logger_.Debug("called CreateCollection", "name", name);
  return utils::MeasureDurationV(logger_, "CreateCollection",
                                 [&] { return Create(ctx, name, std::nullopt); });
}

base::Result<Collection> Collections::CreateCollectionWithTimestamp(
    const base::Context &ctx, const std::string &name, const base::Time &updated_at) const {
  logger_.Debug("called CreateCollection", "name", name);
  // A zero time means that none is known and is passed on as no time, just as CreateCollection
  // does.
  return Create(ctx, name,
                updated_at.IsZero() ? std::nullopt : std::optional<base::Time>(updated_at));
}

base::Result<> Collections::InsertNewCollections(const base::Context &ctx,
                                                 std::span<const LocalCollectionInfo> infos) const {
  // All keys are drawn before the one bulk insert, so a failure part way through this loop leaves
  // the library unchanged.
  std::vector<db::InsertLocalCollectionParams> entries;
  entries.reserve(infos.size());
  for (const LocalCollectionInfo &info : infos) {
    auto key = crypto::RandomBytes(kCollectionKeySize);
    if (!key) return base::Errorf("failed to insert new collections: %w", key.error());
    entries.push_back({info.name, info.creation_time, std::move(*key)});
  }
  if (auto inserted = repo_->InsertNewCollectionsBulk(ctx, entries); !inserted) {
    return base::Errorf("failed to insert new collections: %w", inserted.error());
  }
  return base::Ok();
}

base::Result<> Collections::DeleteCollection(const base::Context &ctx, int64_t id) const {
  logger_.Debug("called DeleteCollection", "collectionId", id);
  return utils::MeasureDurationE(logger_, "DeleteCollection", [&]() -> base::Result<> {
    // The repository deletes by the row and not by the id, and the lookup also turns an unknown id
    // into an error of its own.
    const auto row = repo_->GetCollectionById(ctx, id);
    if (!row) return CollectionNotFound(id);
    base::Result<> deleted = repo_->DeleteCollection(ctx, row->collection);
    hub_.OnCollectionDeleted(id);
    return deleted;
  });
}

base::Result<Collections::Added> Collections::AddOne(const base::Context &ctx, int64_t id,
                                                     int64_t media_id) const {
  // The insert is tried first and the membership is looked up only when a constraint refuses it,
  // so the usual case needs no extra read.
  base::Result<> inserted = repo_->AddMediaToCollection(ctx, id, media_id);
  if (!inserted) {
    // Any other error is a real failure and ends the caller's loop.
    if (!db::IsConstraintError(inserted.error())) return inserted.error();
    const auto membership = repo_->GetCollectionMedia(ctx, id, media_id);
    // Two cases end here without a change: the medium is a member already, or there is no
    // membership row at all, so the constraint had another cause. The second gives kSkipped, so
    // that the caller does not take the medium for a member when it picks a cover.
    if (!membership || membership->state != kMembershipRemoved) {
      logger_.Warn("media is already part of the album", "collectionId", id, "mediaId", media_id);
      return membership ? Added::kAlreadyMember : Added::kSkipped;
    }
    // The medium was a member once and its row is still there, so the row is made active again
    // instead of inserted.
    BX_TRY(repo_->SetCollectionMediaState(ctx, id, media_id, kMembershipActive));
  }
  // Reached after a new insert or a reactivation, and not for a medium that was a member already.
  hub_.OnMediaAdded(id, media_id);
  return Added::kAdded;
}

base::Result<> Collections::AddToCollection(const base::Context &ctx, int64_t id,
                                            std::span<const int64_t> media_ids) const {
  logger_.Debug("called AddToCollection", "collectionId", id, "mediaIds", IdsText(media_ids));
  return utils::MeasureDurationE(logger_, "AddToCollection", [&]() -> base::Result<> {
    // Answered before the lookup, so an empty list succeeds even for an unknown or read-only
    // collection. It also ensures that `media_ids[0]` exists below.
    if (media_ids.empty()) {
      logger_.Warn("adding media to collection with invalid id-list", "collectionId", id, "size",
                   0);
      return base::Ok();
    }
    const auto row = repo_->GetCollectionById(ctx, id);
    if (!row) return CollectionNotFound(id);
    if (IsReadOnly(row->collection)) {
      return base::Errorf("cannot add media to read-only collection: %d", id);
    }
    // The cover goes to the first medium that was added, else to the first
    // that was a member already; only when neither exists does the first
    // listed one try (and fail).
    std::optional<int64_t> first_added;
    std::optional<int64_t> first_member;
    for (int64_t media_id : media_ids) {
      const Added added = BX_TRY(AddOne(ctx, id, media_id));
      if (added == Added::kAdded && !first_added) first_added = media_id;
      if (added == Added::kAlreadyMember && !first_member) first_member = media_id;
    }
    // An existing cover is never replaced by adding media.
    if (row->collection.cover_media_id) return base::Ok();
    // With media 5, 6 and 7, where 5 was a member and 6 and 7 are new, the cover becomes 6. If all
    // three were members, it becomes 5.
    return SetCollectionCover(ctx, id, first_added.value_or(first_member.value_or(media_ids[0])));
  });
}

bool Collections::IsForeignMedium(const base::Context &ctx, int64_t media_id,
                                  const std::optional<uint64_t> &account_id) const {
  const auto medium = repo_->FindMediaById(ctx, media_id);
  // A medium that is unknown or has no recorded owner counts as the account's own.
  if (!medium || !medium->owner_id) return false;
  // Without a known account id, every medium that has an owner counts as foreign, so removal from
  // a share errs on the side of refusing.
  return !account_id || static_cast<uint64_t>(*medium->owner_id) != *account_id;
}

// The mirror of AddOne: true means that the medium was an active member and is one no longer,
// false that there was nothing to remove.
base::Result<bool> Collections::RemoveOne(const base::Context &ctx, int64_t id,
                                          int64_t media_id) const {
  base::Result<> removed = repo_->RemoveMediaFromCollection(ctx, id, media_id);
  if (!removed) {
    if (!db::IsConstraintError(removed.error())) return removed.error();
    const auto membership = repo_->GetCollectionMedia(ctx, id, media_id);
    // No row, or one that is already marked as removed: observers are not told and the cover is
    // left alone.
    if (!membership || membership->state != kMembershipActive) return false;
    BX_TRY(repo_->SetCollectionMediaState(ctx, id, media_id, kMembershipRemoved));
  }
  hub_.OnMediaRemoved(id, media_id);
  return true;
}

base::Result<> Collections::RemoveFromCollection(const base::Context &ctx, int64_t id,
                                                 std::span<const int64_t> media_ids) const {
  logger_.Debug("called RemoveFromCollection", "collectionId", id, "mediaIds", IdsText(media_ids));
  return utils::MeasureDurationE(logger_, "RemoveFromCollection", [&]() -> base::Result<> {
    const auto row = repo_->GetCollectionById(ctx, id);
    if (!row) return CollectionNotFound(id);
    const db::Collection &collection = row->collection;
    if (IsReadOnly(collection)) {
      return base::Errorf("cannot remove media from read-only collection: %d", id);
    }
    // Read once before the loop, as it is the same for all media of the call.
    const std::optional<uint64_t> account_id =
        ParseAccountId(repo_->GetSetting(ctx, db::setting::kAccountId));
    bool cover_removed = false;
    for (int64_t media_id : media_ids) {
      // The owner matters only in a received share; from the account's own collections any medium
      // can be removed. A foreign medium is skipped and the rest of the list goes on.
      if (collection.received_share && IsForeignMedium(ctx, media_id, account_id)) {
        logger_.Warn("cannot remove foreign media from shared", "collection", id);
        continue;
      }
      const bool removed = BX_TRY(RemoveOne(ctx, id, media_id));
      // `collection` is the row as it was before the loop, so its cover id is still the old one.
      // An unset cover equals no id and never sets the flag.
      if (removed && collection.cover_media_id == media_id) cover_removed = true;
    }
    // Done after the loop, so that the new cover is chosen from the members that remain and not
    // from media later in the same list.
    if (cover_removed) BX_TRY(ReplaceRemovedCover(ctx, collection));
    return base::Ok();
  });
}

base::Result<> Collections::ReplaceRemovedCover(const base::Context &ctx,
                                                const db::Collection &row) const {
  // `row` still names the removed medium as its cover, so that id comes first and the latest
  // remaining member second. With old cover 7 and members 9 and 8 the list is 7, 9, 8, and 9 is
  // taken.
  const std::vector<int64_t> covers = BX_TRY(SingleFormCovers(ctx, *repo_, row));
  // The old cover stands first; with no other active member it stays.
  if (covers.size() < 2) return base::Ok();
  // The medium comes before the collection; both are plain integers, so the compiler would not
  // notice a swap.
  BX_TRY(repo_->UpdateCoverId(ctx, covers[1], row.id));
  logger_.Debug("cover media was removed, selecting new cover", "collectionId", row.id, "mediaId",
                covers[1]);
  hub_.OnCollectionUpdated(row.id);
  return base::Ok();
}

base::Result<> Collections::SetCollectionTitle(const base::Context &ctx, int64_t id,
                                               const std::string &title) const {
  logger_.Debug("called SetCollectionTitle", "collectionId", id, "title", title);
  return utils::MeasureDurationE(logger_, "SetCollectionTitle", [&] {
    // The title is handed on as the stored name, without a folder path being added, so a caller
    // that wants to keep the folder has to include it.
    base::Result<> renamed = repo_->SetCollectionName(ctx, title, id);
    hub_.OnCollectionUpdated(id);
    return renamed;
  });
}

base::Result<> Collections::SetCollectionCover(const base::Context &ctx, int64_t id,
                                               int64_t media_id) const {
  logger_.Debug("called SetCollectionCover", "collectionId", id, "mediaId", media_id);
  return utils::MeasureDurationE(logger_, "SetCollectionCover", [&]() -> base::Result<> {
    const auto row = repo_->GetCollectionById(ctx, id);
    if (!row) return CollectionNotFound(id);
    if (IsReadOnly(row->collection)) {
      logger_.Error("cannot set cover on read-only", "collection", id);
      // Unlike adding and removing, which return an error for a read-only collection, this logs
      // the refusal and reports success.
      return base::Ok();
    }
    // Keeps covers to members of the collection. AddToCollection relies on this for its error when
    // none of the listed media could be added.
    if (!repo_->IsMediaInCollection(ctx, id, media_id)) {
      return base::Errorf("item is not part of the collection: %d", id);
    }
    base::Result<> updated = repo_->UpdateCoverId(ctx, media_id, id);
    hub_.OnCollectionUpdated(id);
    return updated;
  });
}

}  // namespace brendolax::sharing
