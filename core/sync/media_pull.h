// The pull of the media stream: pages of media applied to the library (new rows,
// changed rows, deletions) with the labels and faces their metadata records carry, the
// cursor stored after each page.
//
// The first pull after a login (no cursor stored, or an empty one) is initial: it
// inserts without looking for existing rows, passes over deleted media, reports nothing
// and queues every label relation and face as new.
//
// A page's writes (deletions, kept edits, updates, new media) are one transaction, so
// that a page costs one commit rather than one a medium, and the observers hear of the
// page once it is committed, before its labels and faces are gathered. The page's rows
// are read without the lock: a row an edit changed before the page's write refuses the
// write, and the page is read and planned again; a face moved here before its write
// keeps the move. A medium that
// cannot be opened or decoded is logged, counted and passed over. Any failure to read
// or store ends the pull before the page's cursor is stored, so the page comes again
// with the next pull: a medium lost to a full disk or a locked database would otherwise
// never be pulled again, and a page rolled back leaves nothing changed that the next
// pull would find done and not report. A local edit that has not reached the service
// yet and is later than the pulled change stays, and goes with the next push. A new
// medium that is a local upload the service confirmed before the upload could record
// it is matched to its row (by content hash) instead of coming in twice.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/api/media_metadata.h"
#include "core/api/media_records.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/medium.h"
#include "core/db/repo/repo_remote_media.h"
#include "core/sync/media_relations.h"
#include "core/sync/remote_media.h"
#include "core/sync/remote_sync_service.h"
#include "core/sync/remote_sync_stats.h"
#include "core/sync/sync_services.h"

namespace brendolax::sync {

// Media asked for per page.
inline constexpr int32_t kMediaPageSize = 2000;
// Times a page is read and written again when an edit changed one of its rows between;
// then the pull fails, and the page comes again with the next.
inline constexpr int kPageAttempts = 3;

// Where a pull's pages come from: by default the service client's stream; prebuilt
// pages for measuring the pull without the network.
using MediaPageSource = std::function<base::Result<api::PageResult<api::MediaWithKey>>(
    const base::Context&, const api::PageRequest&)>;

// What a pulled medium is stored as.
db::RemoteMedium ToRemoteMedium(const Media& media, const api::MediaMetaData& meta);

class MediaPull {
 public:
  MediaPull(const SyncServices& services, MediaObserver* observer,
            const MediaPullProgress& progress, MediaPageSource source = {})
      : s_(services), observer_(observer), progress_(progress), source_(std::move(source)) {}

  base::Result<RemoteSyncStats> Run(const base::Context& ctx);
  // Row `row` took the service's record `meta` outside a pull (the service won a conflict
  // of the push): its labels and faces follow the record as a pull's would, stored at
  // once. A row kept dirty for labels and faces of its own keeps them beside the record's.
  base::Result<> FollowTakenRecord(const base::Context& ctx, const db::Medium& row,
                                   api::MediaMetaData meta);

 private:
  // One medium of a page on its way: planned, written with the page, then reconciled.
  struct PageItem {
    enum class Step { kNone, kDelete, kKeepLocal, kUpdate, kInsert };
    Media media;
    api::MediaMetaData meta;
    std::optional<db::Medium> local;  // as read before the page's writes
    Step step = Step::kNone;
    std::optional<db::Medium> row;  // whose labels and faces follow the record
    // The row holds an edit later than the record (kept, or not pushed yet at the same
    // version): the record's labels and faces only join the row's.
    bool local_wins = false;
    // Then the row's own record as the page left it, which its faces follow but for
    // those moved here since it was written.
    std::optional<api::MediaMetaData> own;
    bool added = false;           // inserted by this pull
    bool matched_upload = false;  // a local upload's row, given its service id

    // The faces that the medium's faces follow.
    const std::vector<api::FaceEmbedding>& faces() const {
      return own ? own->face_embeddings : meta.face_embeddings;
    }
  };

  // A page of the stream fetched and its media opened, ahead of its store.
  struct OpenedPage {
    std::vector<PageItem> items;  // the account's own media that opened, in page order
    int64_t received = 0;
    int64_t failed = 0;  // media that did not open
    std::string next_cursor;
    bool has_next = false;
  };

  // Fetches the page after `cursor` and opens its media; runs ahead of the store, so it
  // reads nothing of the library.
  base::Result<OpenedPage> FetchPage(const base::Context& ctx, const std::string& cursor) const;
  // Reads the page's rows, plans the page's media and writes them in one transaction,
  // then reports each and gathers its labels and faces, in page order.
  base::Result<> ApplyPage(const base::Context& ctx, std::vector<PageItem>& page);
  // Stores what the page's media gathered, then the page's cursor.
  base::Result<> StorePage(const base::Context& ctx, const std::string& next_cursor);
  base::Result<> StoreRelations(const base::Context& ctx);
  // The item opened and its record decoded; nothing, after logging, when it cannot be.
  std::optional<std::pair<Media, api::MediaMetaData>> Open(const api::MediaWithKey& item) const;
  // The stored rows of the page's media, into each item's `local`.
  base::Result<> ReadRows(const base::Context& ctx, std::vector<PageItem>& page);
  // What the page's writes do with the medium, from its `local`.
  void Plan(PageItem& p);
  // The item in the run's counters, once its page is written.
  void Count(const PageItem& p);
  base::Result<> WritePage(const base::Context& ctx, std::vector<PageItem>& page);
  // Tells the observer what the committed page did to the medium.
  void Report(const PageItem& p) const;
  // Looks up every label and person the page's records name, pulling the label stream
  // first when one is missing: done before the page's rows are read, so that nothing
  // waits on the service between their reading, their writing and that of their labels
  // and faces.
  base::Result<> LookUpNames(const base::Context& ctx, const std::vector<PageItem>& page);
  // The own records of the written page's rows that win.
  base::Result<> ReadOwnRecords(const base::Context& ctx, std::vector<PageItem>& page);
  // Reads the labels and faces stored for the written page's media, and the marks of the
  // faces, for a later pull's gathering to compare the records with.
  base::Result<> ReadStoredRelations(const base::Context& ctx, const std::vector<PageItem>& page);
  // Gathers the labels and faces of the medium's record, and its time labels.
  base::Result<> Reconcile(const base::Context& ctx, const PageItem& p);
  // Of the medium `p` as the page left its row.
  base::Result<> GatherLabels(const base::Context& ctx, const PageItem& p, const db::Medium& row);
  base::Result<> GatherFaces(const base::Context& ctx, const PageItem& p, const db::Medium& row);
  // The local label of a service label, or -1 when there is none (cached either way);
  // `medium` is the service id of the medium that names it.
  base::Result<int64_t> LocalLabel(const base::Context& ctx, api::ID remote_id,
                                   std::string_view medium);
  // The local person of a service person, active or merged here while the merge is not on
  // the service (one merged away gives the person it went into); nothing when this
  // device holds none (only found ones are cached).
  base::Result<std::optional<int64_t>> LocalCluster(const base::Context& ctx, api::ID remote_id);
  // A label or person a record names that this device has not pulled yet: the label
  // stream is pulled, once per media pull, before the look-up is tried again (the other
  // device stores a label before the records that name it). False when it was already.
  base::Result<bool> PullLabelsOnce(const base::Context& ctx);

  const SyncServices& s_;
  MediaObserver* observer_;
  const MediaPullProgress& progress_;
  MediaPageSource source_;

  crypto::Bytes default_key_;
  bool initial_ = false;
  bool faces_ = false;
  RemoteSyncStats stats_;
  SearchLabelMediaRelations relations_;
  std::map<int64_t, int64_t> label_ids_;
  // What ReadStoredRelations found for the page: labels by medium, faces and their marks
  // by id.
  std::map<int64_t, std::vector<db::SearchLabel>> stored_labels_;
  std::map<int64_t, db::FaceEmbedding> stored_faces_;
  std::map<int64_t, db::FaceMarks> face_marks_;
  // A person's service id to its local id, for this pull only: a person merged or removed
  // by a later label pull is gone.
  std::map<int64_t, int64_t> cluster_ids_;
  bool labels_pulled_ = false;
};

// Tells the observer (may be absent) how a pulled update changed the row `before`:
// the trash as a removal, any other new state as such, and each changed flag.
void ReportPulledUpdate(MediaObserver* observer, const db::Medium& before, api::MediaStatus status,
                        bool liked, bool hidden);

// A medium's state in which its labels and faces are kept in step (not trashed, not a
// tombstone, not a local upload state).
inline bool HoldsLabels(const db::Medium& row) { return row.state == 0 || row.state == 1; }

}  // namespace brendolax::sync
