/*
 * Brings the service's collection memberships into the local ones and carries over those that
 * cannot be applied yet. A run loads the waiting memberships, tries them again, then fetches pages
 * from the saved cursor and applies each record, putting into the waiting map what lacks its
 * collection or medium. The map and its changed flag are shared by these steps, and the map is
 * saved before the cursor moves. An error ends the run, and the next one starts from the last
 * saved cursor.
 */
#include "core/sync/membership_pull.h"

#include <vector>

#include "core/api/wire_codec.h"
#include "core/base/format.h"
#include "core/sync/stream_pages.h"

namespace brendolax::sync {

namespace {

std::pair<int64_t, int64_t> KeyOf(const api::CollectionMedia& m) {
  return {m.collection_id.Value(), m.media_id.Value()};
}

}  // namespace

base::Result<int64_t> RemoteSyncService::SyncRemoteCollectionMedia(const base::Context& ctx,
                                                                   CollectionObserver& observer,
                                                                   const CountProgress& progress) {
  return MembershipPull(services_, observer, progress).Run(ctx);
}

base::Result<int64_t> MembershipPull::Run(const base::Context& ctx) {
  db::Repo& repo = *s_.repo;
  std::string cursor = repo.GetSetting(ctx, kRemoteCollectionMediaCursor).value_or("");
  const std::optional<api::ID> default_id = repo.GetDefaultCollectionId(ctx);
  if (!default_id) return base::Error("could not get default collection id");
  LoadWaiting(ctx);
  // Comes before the first page so that a membership received in this run is not counted as having
  // waited a pull already. The raised counts are saved here too, so a run whose first fetch fails
  // still uses up one pull.
  BX_TRY(RetryWaiting(ctx));

  int64_t total = 0;
  for (bool more = true; more;) {
    const StreamTimer timer;
    auto page = s_.client->SyncCollectionMedia(ctx, SortedPage(cursor));
    if (!page) {
      return base::Errorf("couldn't sync remote collection media elements: %w", page.error());
    }
    timer.Log(s_.logger, "/sync/collection/media", page->result.size(), page->next_cursor);
    for (const api::CollectionMedia& m : page->result) {
      if (m.collection_id == *default_id) continue;
      BX_TRY(ApplyReceived(ctx, m));
    }
    // Counts what was received, not what was applied: memberships of the default collection and
    // those left waiting are included.
    total += static_cast<int64_t>(page->result.size());
    if (progress_) progress_(total);
    // The waiting memberships first: with the cursor moved, the page never comes again.
    BX_TRY(StoreWaiting(ctx));
    BX_TRY(repo.SetSetting(ctx, kRemoteCollectionMediaCursor, page->next_cursor));
    cursor = page->next_cursor;
    more = page->has_next;
  }
  return total;
}

base::Result<bool> MembershipPull::Apply(const base::Context& ctx, const api::CollectionMedia& m) {
  db::Repo& repo = *s_.repo;
  const std::optional<db::Collection> collection =
      repo.FindCollectionByRemoteId(ctx, m.collection_id.String());
  const std::optional<db::Medium> medium = BX_TRY(repo.FindMediaByRemoteId(ctx, m.media_id));
  if (!collection || !medium) return false;
  const int64_t state = static_cast<int64_t>(m.status);
  // Read before the write below, because the later steps compare the incoming state with the one
  // held until now.
  const std::optional<db::CollectionMedium> before =
      repo.GetCollectionMedia(ctx, collection->id, medium->id);
  if (before) {
    BX_TRY(repo.SetCollectionMediaRemoteInfo(ctx, collection->id, medium->id, m.updated_at,
                                             m.version, state));
  } else {
    BX_TRY(repo.InsertCollectionMediaRemoteInfo(ctx, collection->id, medium->id, m.updated_at,
                                                m.version, state));
  }
  // A change made here and not pushed yet stays for the push; nothing changed to tell.
  if (before && before->dirty == 1 && before->state != state) return true;
  if (m.status == api::CollectionMediaKeyStatus::kMember) {
    // An addition is told only when there was no row or its state was not 0. A removal that gets
    // this far is told each time, even for a row already removed.
    if (!before || before->state != 0) observer_.OnMediaAdded(collection->id, medium->id);
  } else if (m.status == api::CollectionMediaKeyStatus::kRemoved) {
    observer_.OnMediaRemoved(collection->id, medium->id);
  }
  return true;
}

base::Result<> MembershipPull::ApplyReceived(const base::Context& ctx,
                                             const api::CollectionMedia& m) {
  const Key key = KeyOf(m);
  if (BX_TRY(Apply(ctx, m))) {
    // The record just applied replaces one of the same pair that still waits; left in the map, the
    // older one would be applied over it by a later pull.
    waiting_changed_ |= waiting_.erase(key) > 0;
    return base::Ok();
  }
  s_.logger.Warn("keeping cmk-pair until its collection and media are local", "collectionId",
                 m.collection_id.String(), "mediaId", m.media_id.String());
  // Overwrites an older waiting record of the same pair and starts its count at 0 again, so the
  // latest status is the one kept and it gets the full wait.
  waiting_[key] = WaitingMembership{m, 0};
  waiting_changed_ = true;
  return base::Ok();
}

base::Result<> MembershipPull::RetryWaiting(const base::Context& ctx) {
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    const api::CollectionMedia& m = it->second.membership;
    // The entry is either erased or has its count raised, so the stored list is out of date both
    // ways.
    waiting_changed_ = true;
    if (BX_TRY(Apply(ctx, m))) {
      it = waiting_.erase(it);
      continue;
    }
    // With a limit of 10, the tenth failed retry makes the count 10 and the entry stays; the
    // eleventh makes it 11 and the entry goes.
    if (++it->second.pulls <= kMembershipWaitPulls) {
      ++it;
      continue;
    }
    // A membership given up is logged only if it was an addition. When both sides are missing, the
    // collection is the one named. The record is a reference into the map entry, so it must be
    // used before the erase below.
    if (m.status == api::CollectionMediaKeyStatus::kMember) {
      const bool collection_missing =
          !s_.repo->FindCollectionByRemoteId(ctx, m.collection_id.String());
      s_.logger.Error(collection_missing ? "received unknown cmk-pair because collection is missing"
                                         : "received unknown cmk-pair because media is missing",
                      "collectionId", m.collection_id.String(), "mediaId", m.media_id.String());
    }
    it = waiting_.erase(it);
  }
  return StoreWaiting(ctx);
}

void MembershipPull::LoadWaiting(const base::Context& ctx) {
  const std::string text = s_.repo->GetSetting(ctx, kWaitingCollectionMedia).value_or("");
  if (text.empty()) return;
  std::vector<WaitingMembership> stored;
  if (auto decoded = api::wire::Decode(text, stored); !decoded) {
    // An unreadable list does not stop the pull: it goes on with nothing waiting, and the stored
    // text stays until a change of the map is saved.
    s_.logger.Error("could not read the waiting cmk-pairs", "err", decoded.error());
    return;
  }
  for (WaitingMembership& w : stored) {
    const Key key = KeyOf(w.membership);
    waiting_[key] = std::move(w);
  }
}

base::Result<> MembershipPull::StoreWaiting(const base::Context& ctx) {
  if (!waiting_changed_) return base::Ok();
  std::string text;
  if (!waiting_.empty()) {
    std::vector<WaitingMembership> list;
    for (const auto& [key, w] : waiting_) list.push_back(w);
    api::wire::EncodeState state;
    text = api::wire::Encode(list, state).dump();
  }
  BX_TRY(s_.repo->SetSetting(ctx, kWaitingCollectionMedia, text));
  waiting_changed_ = false;
  return base::Ok();
}

}  // namespace brendolax::sync
