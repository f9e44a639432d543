/*
 * Brings the service's media changes into the library, page by page in order of their update time.
 * While one page is stored, the next is fetched and opened. A page's media are compared with the
 * stored rows, a step is planned for each, and the writes go to the repo in one call. Then the
 * observer is told, labels and faces are gathered and stored, and the cursor moves last, so a
 * failure before that makes the next pull fetch the page again. The relation code also serves a
 * single record taken outside the page loop.
 */
#include "core/sync/media_pull.h"

#include <chrono>

#include "core/api/metadata_codec.h"
#include "core/base/format.h"
#include "core/db/repo/setting_keys.h"
#include "core/db/sql/sql_error.h"
#include "core/sync/media_relations_store.h"
#include "core/sync/page_ahead.h"
#include "core/sync/time_labels.h"

namespace brendolax::sync {

namespace {

// Cuts off the fraction instead of rounding: 1999 microseconds give "1ms".
std::string Millis(std::chrono::steady_clock::duration d) {
  return base::Sprintf("%dms", std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

// Name, capture time, hashes and size come from the decoded record, while id, status, version and
// update time come from the service's own fields. A missing SHA-1 becomes empty bytes. The row
// read before is not set here; a caller that updates an existing row has to add it.
db::RemoteMedium ToRemoteMedium(const Media& media, const api::MediaMetaData& meta) {
  const auto& f = media.default_fields;
  return db::RemoteMedium{.remote_id = f.id.String(),
                          .file_name = meta.name,
                          .ts = meta.timestamp,
                          .sha1 = meta.sha1_hash.value_or(crypto::Bytes()),
                          .xxh3 = meta.xxh3_hash,
                          .type = static_cast<int64_t>(media.type),
                          .state = static_cast<int64_t>(f.status),
                          .key = media.key,
                          .meta_data = media.meta_data,
                          .recorded_size = int64_t{meta.file_size},
                          .updated_at = f.updated_at,
                          .version = f.version,
                          .format = f.format,
                          .liked = media.liked,
                          .hidden = media.hidden};
}

base::Result<RemoteSyncStats> RemoteSyncService::SyncRemoteMediaChanges(
    const base::Context& ctx, MediaObserver* observer, const MediaPullProgress& progress) {
  // A new pull object per call, so counts and gathered relations start out empty.
  return MediaPull(services_, observer, progress).Run(ctx);
}

base::Result<RemoteSyncStats> MediaPull::Run(const base::Context& ctx) {
  db::Repo& repo = *s_.repo;
  // Set before the first fetch, because opening a page needs the key and runs ahead of the loop.
  default_key_ = repo.GetDefaultCollectionKey(ctx);
  const auto start = std::chrono::steady_clock::now();
  std::string cursor = repo.GetUpdateMediaCursor(ctx);
  // No cursor yet means the first pull. It skips reading rows and stored relations, and new media
  // are not announced one by one.
  initial_ = cursor.empty();
  faces_ = repo.IsFeatureEnabled(ctx, db::setting::kFaceSyncFlag);

  // The next page is fetched and opened while this one is stored.
  std::optional<PageAhead<base::Result<OpenedPage>>> next;
  // Takes the cursor by value, since the page it comes from is gone by the next turn of the loop
  // while the fetch may still be using it.
  const auto fetch_ahead = [&](std::string from) {
    next.emplace(
        ctx, [this, from = std::move(from)](const base::Context& c) { return FetchPage(c, from); });
  };
  fetch_ahead(cursor);
  for (bool first = true;; first = false) {
    // Waits for the page fetched ahead. A failed fetch surfaces here, after the pages before it
    // were stored with their cursor.
    OpenedPage page = BX_TRY(next->Take());
    if (first) {
      s_.logger.Debug("/sync/media", "duration", Millis(std::chrono::steady_clock::now() - start),
                      "count", page.received, "nextCursor", page.next_cursor);
    }
    // Starts from the page's own cursor, not the stored one, which moves only when this page is
    // done.
    if (page.has_next) fetch_ahead(page.next_cursor);
    stats_.items_received += page.received;
    stats_.failed += page.failed;
    BX_TRY(ApplyPage(ctx, page.items));
    // After ApplyPage, since it stores the labels and faces gathered there and then moves the
    // cursor past the page.
    BX_TRY(StorePage(ctx, page.next_cursor));
    if (!page.has_next) break;
  }
  s_.logger.Info("remote sync took", "duration", Millis(std::chrono::steady_clock::now() - start),
                 "stats", stats_.String());
  return stats_;
}

// Runs beside the storing of the page before, so it leaves the shared counts alone: they travel in
// the page, and Run adds them up.
base::Result<MediaPull::OpenedPage> MediaPull::FetchPage(const base::Context& ctx,
                                                         const std::string& cursor) const {
  const api::PageRequest request{cursor, kMediaPageSize, "updatedAt",
                                 std::string(api::kSortAscending)};
  // A source that was set takes the place of the service client.
  auto fetched = source_ ? source_(ctx, request) : s_.client->SyncMedia(ctx, request);
  if (!fetched) return fetched.error();
  // Counts what the service sent, before any medium is left out. Of 10 media, one without a key
  // and two that do not open give received 10, failed 2 and 7 items.
  OpenedPage page{.received = static_cast<int64_t>(fetched->result.size()),
                  .next_cursor = std::move(fetched->next_cursor),
                  .has_next = fetched->has_next};
  page.items.reserve(fetched->result.size());
  for (const api::MediaWithKey& item : fetched->result) {
    // A medium without a key under the default collection is not the account's own yet.
    if (!item.cry_key || item.cry_key->empty()) continue;
    // A medium that does not open is counted and left out; the page goes on, so it cannot block
    // the media after it.
    auto opened = Open(item);
    if (!opened) {
      ++page.failed;
      continue;
    }
    page.items.push_back({.media = std::move(opened->first), .meta = std::move(opened->second)});
  }
  return page;
}

// Reads the rows, plans and writes, repeating these three when a row changed in between. What
// follows the write depends on the committed rows and runs once.
base::Result<> MediaPull::ApplyPage(const base::Context& ctx, std::vector<PageItem>& page) {
  BX_TRY(LookUpNames(ctx, page));
  // The rows are read without the lock: an edit landing before the page's write makes
  // the write refuse the page, which is read and planned again.
  for (int attempt = 1;; ++attempt) {
    BX_TRY(ReadRows(ctx, page));
    for (PageItem& p : page) Plan(p);
    auto written = WritePage(ctx, page);
    if (written) break;
    // Any other error ends the pull at once, and so does a conflict on the last permitted attempt.
    // With a limit of 3, attempts 1 and 2 may be repeated and the third returns its error.
    if (!written.error().Is(db::ErrChangedSinceRead()) || attempt == kPageAttempts) {
      return written.error();
    }
    s_.logger.Debug("a medium of the page changed while it was stored, reading it again", "err",
                    written.error());
  }
  // Counted after the write succeeded, so repeated attempts do not count a medium twice.
  for (const PageItem& p : page) Count(p);
  // The page is committed: every observer hears of it before anything else can fail.
  for (const PageItem& p : page) Report(p);
  // Comes before the stored relations are read, because it replaces the rows that the next step
  // picks its media from.
  if (!initial_) BX_TRY(ReadOwnRecords(ctx, page));
  if (!initial_) BX_TRY(ReadStoredRelations(ctx, page));
  for (PageItem& p : page) BX_TRY(Reconcile(ctx, p));
  return base::Ok();
}

base::Result<> MediaPull::ReadRows(const base::Context& ctx, std::vector<PageItem>& page) {
  // Without rows, the first pull plans an insert for each medium that is not deleted. One that is
  // stored already is sorted out when its insert is refused.
  if (initial_) return base::Ok();
  std::vector<api::ID> ids;
  ids.reserve(page.size());
  for (const PageItem& p : page) ids.push_back(p.media.default_fields.id);
  // A failed read is no "not found": the page stops here and comes again.
  std::map<std::string, db::Medium> stored = BX_TRY(s_.repo->FindMediaByRemoteIds(ctx, ids));
  for (PageItem& p : page) {
    // Cleared first because a repeated attempt may find that the row is gone.
    p.local.reset();
    if (auto row = stored.find(p.media.default_fields.id.String()); row != stored.end()) {
      p.local = std::move(row->second);
    }
  }
  return base::Ok();
}

// Reads the row again where the edit made here stays, and decodes its record, so that faces are
// compared with what is stored now and not with the service's copy.
base::Result<> MediaPull::ReadOwnRecords(const base::Context& ctx, std::vector<PageItem>& page) {
  for (PageItem& p : page) {
    p.own.reset();
    if (!p.local_wins || !p.row || !faces_) continue;
    // As written: a kept edit took the faces the service's record found.
    std::optional<db::Medium> row =
        BX_TRY(s_.repo->FindMediaByRemoteId(ctx, p.media.default_fields.id));
    if (!row) continue;
    p.row = *std::move(row);
    static const api::Codec codec;
    // A row without a record is handled like one whose record does not open: both end as an empty
    // record.
    auto own = p.row->meta_data ? codec.Decode(*p.row->meta_data)
                                : base::Result<api::MediaMetaData>(base::Error("no record"));
    // A record that does not open leaves the faces as they are.
    p.own = own ? *std::move(own) : api::MediaMetaData{};
  }
  return base::Ok();
}

// Collects the ids of the whole page and asks once per kind, not once per medium. Gathering then
// compares against these results.
base::Result<> MediaPull::ReadStoredRelations(const base::Context& ctx,
                                              const std::vector<PageItem>& page) {
  std::vector<int64_t> rows, faces;
  for (const PageItem& p : page) {
    // Deleted media, media without a row and media whose row holds no labels have nothing to
    // compare.
    if (p.step == PageItem::Step::kDelete || !p.row || !HoldsLabels(*p.row)) continue;
    rows.push_back(p.row->id);
    if (!faces_) continue;
    for (const api::FaceEmbedding& face : p.faces()) faces.push_back(face.id);
  }
  auto labels = s_.repo->GetAllSearchLabelsForMediaIds(ctx, rows);
  if (!labels) return base::Errorf("could not get existing labels for medium: %w", labels.error());
  stored_labels_ = *std::move(labels);
  // Before the faces: a face moved after this read and before the faces' writes stamps
  // its medium past the time read.
  auto marks = s_.repo->GetFaceMarks(ctx, faces);
  if (!marks) return base::Errorf("could not query the marks of faces: %w", marks.error());
  face_marks_ = *std::move(marks);
  auto stored = s_.repo->GetFaceEmbeddingsByIds(ctx, faces);
  if (!stored) return base::Errorf("could not query embedding by id: %w", stored.error());
  stored_faces_ = *std::move(stored);
  return base::Ok();
}

// Does for one medium, whose row the caller already has, what a page does for its labels and
// faces. It leaves the time labels and the cursor alone.
base::Result<> MediaPull::FollowTakenRecord(const base::Context& ctx, const db::Medium& row,
                                            api::MediaMetaData meta) {
  // Run sets this flag for a pull; this path does not go through Run and has to read it itself.
  faces_ = s_.repo->IsFeatureEnabled(ctx, db::setting::kFaceSyncFlag);
  std::vector<PageItem> taken{
      {.meta = std::move(meta), .local = row, .row = row, .local_wins = row.dirty == 1}};
  BX_TRY(ReadStoredRelations(ctx, taken));
  const PageItem& p = taken.front();
  BX_TRY(GatherLabels(ctx, p, row));
  if (faces_ && !p.meta.face_embeddings.empty()) BX_TRY(GatherFaces(ctx, p, row));
  return StoreRelations(ctx);
}

// The cursor moves after the relations are stored. The other way round, a failure between the two
// would skip the page's labels and faces for good.
base::Result<> MediaPull::StorePage(const base::Context& ctx, const std::string& next_cursor) {
  BX_TRY(StoreRelations(ctx));
  return s_.repo->SetUpdateMediaCursor(ctx, next_cursor);
}

base::Result<> MediaPull::StoreRelations(const base::Context& ctx) {
  const auto report = [&] {
    // Passes running totals, not the page's share: 40 faces from one page and 5 from the next are
    // reported as 45.
    if (progress_) progress_(stats_.added, stats_.labels_added, stats_.faces_added);
  };
  report();
  BX_TRY(StoreNewFaces(ctx, s_, relations_.faces_to_insert));
  // Added after the faces were stored, so progress does not show faces that failed to be written.
  stats_.faces_added += static_cast<int64_t>(relations_.faces_to_insert.size());
  report();
  BX_TRY(StoreChangedFaces(ctx, s_, relations_.faces_to_update));
  BX_TRY(StoreFaceExclusions(ctx, s_, relations_.cluster_exclusions));
  BX_TRY(StoreLabelRelations(ctx, s_, relations_));
  stats_.labels_added += static_cast<int64_t>(relations_.to_insert.size());
  report();
  // Emptied so that the next page does not store the same relations again.
  relations_ = {};
  return base::Ok();
}

// Decrypts the medium, then decodes its record. An error from either step ends up in the same
// result, is logged with the medium's id and gives nothing back.
std::optional<std::pair<Media, api::MediaMetaData>> MediaPull::Open(
    const api::MediaWithKey& item) const {
  static const api::Codec codec;
  auto media = DecryptMediaFromApi(default_key_, item);
  base::Result<api::MediaMetaData> meta =
      media ? codec.Decode(media->meta_data) : base::Result<api::MediaMetaData>(media.error());
  if (!meta) {
    s_.logger.Error("failed to process remote media item", "id",
                    item.media.default_fields.id.String(), "err", meta.error().Message());
    return std::nullopt;
  }
  return std::pair{*std::move(media), *std::move(meta)};
}

// Decides from the row as read and writes nothing. It resets the results of an earlier attempt
// first, since a repeated page is planned again from new rows.
void MediaPull::Plan(PageItem& p) {
  const auto& f = p.media.default_fields;
  const bool deleted = f.status == api::MediaStatus::kDeleted;
  p.step = PageItem::Step::kNone;
  p.row.reset();
  p.local_wins = p.added = p.matched_upload = false;
  if (!p.local) {
    // A deleted medium not stored here ends here.
    if (!deleted) p.step = PageItem::Step::kInsert;
    return;
  }
  // Checked before the versions and the dirty mark, so a deletion on the service wins even over an
  // edit that was not sent.
  if (deleted) {
    p.step = PageItem::Step::kDelete;
    return;
  }
  p.row = p.local;
  // With equal versions nothing is written to the row, but its labels and faces are still compared
  // later.
  if (f.version == static_cast<int16_t>(p.local->version)) {
    // The service has nothing newer than the version this edit started from.
    p.local_wins = p.local->dirty == 1;
    return;
  }
  // An edit here that has not reached the service (its push failed) and is the later
  // change stays, and goes with the next push on the service's version.
  p.local_wins = p.local->dirty == 1 && f.updated_at <= p.local->updated_at.value_or(base::Time());
  // An unsent edit from 10:05 stays against a service change from 10:00 and gives way to one from
  // 10:10. Equal times favour the edit, and a row without a time counts as the earliest.
  p.step = p.local_wins ? PageItem::Step::kKeepLocal : PageItem::Step::kUpdate;
  // The row as the page leaves it: a medium the service restored holds labels again.
  if (p.step == PageItem::Step::kUpdate) p.row->state = static_cast<int64_t>(f.status);
}

// A kept edit counts as updated, because its row does take the service's version. Media with
// nothing to write are not counted.
void MediaPull::Count(const PageItem& p) {
  switch (p.step) {
    case PageItem::Step::kDelete:
      ++stats_.deleted;
      return;
    case PageItem::Step::kKeepLocal:
    case PageItem::Step::kUpdate:
      ++stats_.updated;
      return;
    case PageItem::Step::kInsert:
      ++stats_.added;  // also when the medium was stored already
      return;
    case PageItem::Step::kNone:
      return;
  }
}

// Sorts the page into deletions, kept edits, updates and inserts, hands them over in one call, and
// then matches the insert results to their items.
base::Result<> MediaPull::WritePage(const base::Context& ctx, std::vector<PageItem>& page) {
  db::RemoteMediaPage writes;
  for (PageItem& p : page) {
    const auto& f = p.media.default_fields;
    switch (p.step) {
      case PageItem::Step::kDelete:
        writes.deletions.push_back(p.local->id);
        break;
      case PageItem::Step::kKeepLocal:
        // Passes on the service's version, update time and record, so the edit's next push builds
        // on that version.
        writes.kept.push_back({p.local->id, f.version, f.updated_at, p.media.meta_data});
        break;
      case PageItem::Step::kUpdate: {
        db::RemoteMedium update = ToRemoteMedium(p.media, p.meta);
        // The row the plan was based on goes along, so the write can tell that it changed since
        // and refuse the page.
        update.read = p.local;
        writes.updates.emplace_back(std::move(update), p.local->id);
        break;
      }
      case PageItem::Step::kInsert:
        writes.inserts.push_back(ToRemoteMedium(p.media, p.meta));
        break;
      case PageItem::Step::kNone:
        break;
    }
  }
  std::vector<db::PageInsert> inserted = BX_TRY(s_.repo->WriteRemoteMediaPage(ctx, writes));
  // Entries left behind by a failure go with the cache's eviction in time.
  for (int64_t id : writes.deletions) (void)s_.cache->DeleteAllReps(ctx, id);
  // The results hold one entry per insert in the order they were added, so the iterator moves on
  // for insert items and for no others.
  auto insert = inserted.begin();
  for (PageItem& p : page) {
    if (p.step != PageItem::Step::kInsert) continue;
    db::PageInsert& done = *insert++;
    if (done.row) {
      p.row = *std::move(done.row);
      // A row that belonged to an upload from here is not a new medium, which decides what the
      // observer is told.
      p.added = !done.matched_upload;
      p.matched_upload = done.matched_upload;
      continue;
    }
    // Stored already: by an interrupted earlier initial pull, uploaded from here, or
    // given its id by an upload's confirmation since the page was read. The page is
    // committed, so the medium goes on with the stored row.
    const api::ID id = p.media.default_fields.id;
    s_.logger.Debug("skipping insert of media item that has already been synced in login sync",
                    "id", id.String(), "err", done.row.error());
    p.row = BX_TRY(s_.repo->FindMediaByRemoteId(ctx, id));
    // Neither inserted nor stored: the insert's own error is passed on as the cause.
    if (!p.row) {
      return base::Errorf("could not find media item after initial sync: %w", done.row.error());
    }
  }
  return base::Ok();
}

// Uses the row as read before the write for removals and updates: a deleted row is gone, and
// changes show only against the earlier state.
void MediaPull::Report(const PageItem& p) const {
  if (!observer_) return;
  const auto& f = p.media.default_fields;
  switch (p.step) {
    case PageItem::Step::kDelete:
      observer_->MediaRemoved(p.local->id);
      return;
    case PageItem::Step::kUpdate:
      ReportPulledUpdate(observer_, *p.local, f.status, p.media.liked, p.media.hidden);
      return;
    case PageItem::Step::kInsert:
      if (p.matched_upload) {
        // The observer may already show this medium from its upload, so it hears of the new state
        // and not of an added medium.
        observer_->MediaStateUpdated(p.row->id, p.row->state);
      } else if (p.added && !initial_ && p.row->state < 2) {
        observer_->MediaAdded(*p.row);
      }
      return;
    case PageItem::Step::kKeepLocal:
    case PageItem::Step::kNone:
      return;
  }
}

// Also runs for media with no step as long as they have a row, so labels and faces are compared
// even when the versions are equal.
base::Result<> MediaPull::Reconcile(const base::Context& ctx, const PageItem& p) {
  if (p.step == PageItem::Step::kDelete || !p.row) return base::Ok();
  const db::Medium& row = *p.row;
  BX_TRY(GatherLabels(ctx, p, row));
  if (faces_ && !p.faces().empty()) BX_TRY(GatherFaces(ctx, p, row));
  // A capture time edited here and not sent yet keeps its labels.
  if (p.local_wins) return base::Ok();
  return RefreshTimeLabels(ctx, s_, row, p.meta.timestamp);
}

// Compares the row before the update with the new values and reports the differences. A trashed
// medium is reported as removed, whatever its state was before.
void ReportPulledUpdate(MediaObserver* observer, const db::Medium& before, api::MediaStatus status,
                        bool liked, bool hidden) {
  if (!observer) return;
  if (status == api::MediaStatus::kTrashed) {
    observer->MediaRemoved(before.id);
  } else if (static_cast<int64_t>(status) != before.state) {
    observer->MediaStateUpdated(before.id, static_cast<int64_t>(status));
  }
  // Independent of the state, so one update can cause several calls. A stored 1 means liked: 1
  // before and false now reports false, while equal values report nothing.
  if (liked != (before.liked == 1)) observer->MediaLikeChanged(before.id, liked);
  if (hidden != (before.hidden == 1)) observer->MediaHideChanged(before.id, hidden);
}

}  // namespace brendolax::sync
