// The remote-media area of the repository: inserting pulled media, writing the
// service's record over a local row (keeping the labels and faces found here), the sizes
// that the largest-files view sorts by, and the media work of the schema steps.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/api/id.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/db.h"
#include "core/db/queries/medium.h"
#include "core/db/queries/records.h"
#include "core/db/repo/face_records.h"
#include "core/db/repo/repo_core.h"
#include "core/db/repo/repo_types.h"
#include "core/db/schema/migration.h"
#include "core/db/sql/arg.h"

namespace brendolax::db {

// The service's view of one medium.
struct RemoteMedium {
  std::string remote_id;  // unsigned decimal text
  std::string file_name;
  std::optional<base::Time> ts;  // capture time
  Bytes sha1;
  std::optional<uint64_t> xxh3;
  int64_t type = 0;
  UploadState state = kUploadStateUploaded;
  Bytes key;  // the medium's key, sealed
  Bytes meta_data;
  // The file size meta_data records, from a caller that has decoded it already; when
  // absent, the store decodes meta_data for it.
  std::optional<int64_t> recorded_size;
  base::Time updated_at;
  int64_t version = 0;
  int64_t format = 0;
  bool liked = false;
  bool hidden = false;
  // The row as the pull read it when it chose to write this over it: the write happens
  // only while the row still holds what was read, and fails with ErrChangedSinceRead()
  // once an edit has changed it since, for the pull to decide again. Without it the
  // row is overwritten whatever it holds.
  std::optional<Medium> read;
};

// A row changed between the read a write was decided on and the write.
const base::Error& ErrChangedSinceRead();

// What the service answered to the confirmation of a medium uploaded from here, with the
// file's name as its record went.
struct UploadedMedium {
  std::string remote_id;  // unsigned decimal text
  std::string file_name;
  Bytes key;  // the medium's key
  int64_t version = 0;
  int64_t format = 0;
  UploadState state = kUploadStateUploaded;
  base::Time updated_at;
};

// A local edit a pull keeps against the service's change: the row takes the service's
// version and the later of the two update times, and stays dirty.
struct KeptMediumEdit {
  int64_t id = 0;
  int64_t version = 0;
  base::Time updated_at;
  // The service's plain metadata record, whose labels and faces the row's record lacks
  // join it.
  std::optional<Bytes> meta_data;
};

// The writes of one page of a pull.
struct RemoteMediaPage {
  std::vector<int64_t> deletions;  // rows (with their faces) the service deleted
  std::vector<KeptMediumEdit> kept;
  std::vector<std::pair<RemoteMedium, int64_t>> updates;  // as SetRemoteMediaInfo
  std::vector<RemoteMedium> inserts;
};

// What became of one insert of a page.
struct PageInsert {
  // The new row; the local medium whose upload the pulled one is (matched by its
  // content hash), now with the service's id; or the constraint error of a service id
  // stored already.
  base::Result<Medium> row;
  bool matched_upload = false;
};

class RepoRemoteMedia : public virtual RepoCore, public MigrationRepository {
 public:
  // A medium the service knows and the library does not, with its size and sort key; a
  // remote id already stored fails with a constraint error and writes nothing.
  base::Result<Medium> InsertRemoteMedia(const base::Context& ctx, const RemoteMedium& medium);
  // The same on the caller's transaction, for inserting many media in one.
  base::Result<Medium> InsertRemoteMediaTx(const base::Context& ctx, const Db& tx,
                                           const RemoteMedium& medium);
  // The same with the row's id given: NextMediaId of the transaction, which the caller
  // may count on from one insert to the next.
  base::Result<Medium> InsertRemoteMediaTx(const base::Context& ctx, const Db& tx,
                                           const RemoteMedium& medium, int64_t id);
  // Each medium through InsertRemoteMedia, committed one by one; stops at the first
  // failure. Every medium must carry a remote id and metadata.
  base::Result<> InsertMedias(const base::Context& ctx, std::span<const Medium> media);
  // Overwrites row `id` with the service's fields, keeping the search labels and faces
  // the library's metadata has and the service's lacks; while the row still holds
  // `medium.read`, when that is given.
  base::Result<> SetRemoteMediaInfo(const base::Context& ctx, const RemoteMedium& medium,
                                    int64_t id);
  base::Result<> SetRemoteMediaInfoTx(const base::Context& ctx, const Db& tx,
                                      const RemoteMedium& medium, int64_t id);

  // The service's answer to an upload's confirmation over row `id`: only the service's
  // own values and the file's name (SetUploadedMediaInformation), so that a like, trash
  // or edit made while
  // the medium uploaded stays, and goes with the next push. A row that a pull matched to
  // the same medium meanwhile takes them again; "expected 1 row got 0 ..." when the row
  // is gone or holds another service id. The albums the medium is the cover of turn
  // dirty in the same transaction, for a push that sends their cover.
  base::Result<> RecordUploadedMedium(const base::Context& ctx, const UploadedMedium& medium,
                                      int64_t id);
  // One page of a pull in one transaction, so that a page costs one commit rather than
  // one a medium, and a failure leaves none of it behind for the next pull to miss:
  // deletions, kept edits, updates, then inserts, each as its single form writes it. A
  // pulled medium that is a local medium not on the service yet (no service id, in
  // any state, the same XXH3 hash, or else SHA-1) is that medium, whose upload the
  // service confirmed before the upload could record it: it takes the service's own
  // values instead of coming in a second time, as RecordUploadedMedium writes them. A
  // service id stored already gives its insert the duplicate-key error and the others go
  // on; any other failure (a refusing trigger included) rolls the whole page back. One
  // PageInsert per insert, in order.
  base::Result<std::vector<PageInsert>> WriteRemoteMediaPage(const base::Context& ctx,
                                                             const RemoteMediaPage& page);

  // What a pull reads of its page, each in one statement instead of one a medium or face,
  // with the rows their single forms give (FindMediaByRemoteId, GetAllSearchLabelsForMedia,
  // GetFaceEmbeddingById). A failed read is an error, never a row missing. The rows of
  // these service ids, by service id:
  base::Result<std::map<std::string, Medium>> FindMediaByRemoteIds(const base::Context& ctx,
                                                                   std::span<const api::ID> ids);
  // Every label of each of these media, by medium (none for a medium without labels):
  base::Result<std::map<int64_t, std::vector<SearchLabel>>> GetAllSearchLabelsForMediaIds(
      const base::Context& ctx, std::span<const int64_t> media_ids);
  // The faces of these ids, by id (none for an id no face has):
  base::Result<std::map<int64_t, FaceEmbedding>> GetFaceEmbeddingsByIds(
      const base::Context& ctx, std::span<const int64_t> ids);
  // The same for what is read of them before them: whether each holds a change not sent
  // yet, and its medium's change time.
  base::Result<std::map<int64_t, FaceMarks>> GetFaceMarks(const base::Context& ctx,
                                                          std::span<const int64_t> ids);

  // The media work of the schema steps. Fills the missing sizes from the media's
  // metadata records.
  base::Result<> BackfillMediaSizes(const base::Context& ctx) override;
  // Runs `repair` under the writer lock.
  base::Result<> RepairMedia(const MediaRepair& repair) override;

 protected:
  ~RepoRemoteMedia() override = 0;
};

}  // namespace brendolax::db
