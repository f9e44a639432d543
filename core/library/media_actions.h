// The everyday actions on media: like, hide, trash and restore (for a list of
// ids, one id, or ids joined by "|||"), delete one medium, empty the trash, and
// take a medium out of the upload queue. Each changed row is marked for the
// next push, the observers are told after the write, and a sync is requested so
// that the service learns of it (taking a medium out of the queue requests
// none). Only media the logged-in account owns are changed, apart from taking
// one out of the queue.
//
// One action checks and writes at a time, so that two of them never act on what
// the other has just changed (a restore of a row that emptying the trash made a
// tombstone).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/medium.h"
#include "core/library/parts.h"

namespace brendolax::library {

class MediaActions {
 public:
  explicit MediaActions(const Parts &parts) : parts_(parts) {}

  // One statement for every medium that changes, which also raises its version;
  // an id given twice is written once and told twice. Nothing to change: no
  // write, no event, no sync.
  base::Result<> LikeItems(std::span<const int64_t> ids);
  base::Result<> UnLikeItems(std::span<const int64_t> ids);
  base::Result<> HideItems(std::span<const int64_t> ids);
  base::Result<> UnHideItems(std::span<const int64_t> ids);
  base::Result<> TrashItems(std::span<const int64_t> ids);
  // Back to uploaded (1) with a service id, else queued (-5).
  base::Result<> UnTrashItems(std::span<const int64_t> ids);
  base::Result<> LikeItem(int64_t id) { return LikeItems({&id, 1}); }
  base::Result<> UnLikeItem(int64_t id) { return UnLikeItems({&id, 1}); }
  base::Result<> HideItem(int64_t id) { return HideItems({&id, 1}); }
  base::Result<> UnHideItem(int64_t id) { return UnHideItems({&id, 1}); }
  base::Result<> TrashItem(int64_t id) { return TrashItems({&id, 1}); }
  base::Result<> UnTrashItem(int64_t id) { return UnTrashItems({&id, 1}); }

  // Decimal ids joined by "|||" (empty parts skipped), one write per changed
  // medium, version kept. The first part that does not parse or fails to write
  // ends the call with its error; what was changed before stays, and no sync is
  // requested.
  base::Result<> TrashItemsString(std::string_view ids);
  base::Result<> UnTrashItemsString(std::string_view ids);

  // A medium in any state below 3 becomes a tombstone.
  base::Result<> DeleteItem(int64_t id);
  // Every trashed medium not from a share becomes a tombstone; a sync is
  // requested also when the trash was empty.
  base::Result<> EmptyTrash();
  // A medium not yet uploaded (-6 or -5) becomes ignored (-6) and leaves the
  // upload queue's screen; a medium in any other state, or none, is left as it
  // is.
  base::Result<> IgnoreUploadItem(int64_t id);

  // False (logged) for a medium of a received share that another account owns;
  // with nobody logged in, every owned shared medium is foreign.
  // `account` is this account's id (0 when unknown).
  bool CanModifyMedium(const db::Medium &medium, int64_t account) const;
  // Reads the medium and lets `change` alter it; when it answers true, writes
  // the row dirty with the update time now (version kept) and returns what was
  // written, all under the repository's writer lock, so that a pull's write
  // cannot land between the read and the write. Nothing for a missing medium
  // (logged), a foreign one, or one `change` left alone.
  using Change = std::function<bool(db::Medium &)>;
  base::Result<std::optional<db::Medium>> ModifyItem(const base::Context &ctx, int64_t id,
                                                     const Change &change);

 private:
  struct ListAction;
  base::Result<> RunList(const ListAction &action, std::span<const int64_t> ids);
  base::Result<> SetTrashState(std::string_view ids, bool trash);
  // The sync request of the list forms and of a delete, on a thread of its own.
  void StartSyncInBackground();

  Parts parts_;
  std::mutex mu_;  // held from the check of a medium to its write
};

}  // namespace brendolax::library
