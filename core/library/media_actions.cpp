/*
 * Changes the like, hide and upload states of media, reports changes to the observer hub and
 * starts syncs. Lists of ids go through RunList, which filters the rows and writes them in one
 * bulk call; the string lists and DeleteItem go through ModifyItem, one row at a time. Checks and
 * writes happen under mu_, so that actions of this object do not interleave; observers and syncs
 * are called after it is released. On both routes a medium that is foreign or already as wanted is
 * skipped, without an event.
 */
#include "core/library/media_actions.h"

#include <string>
#include <utility>
#include <vector>

#include "core/base/format.h"
#include "core/db/repo/repo_types.h"
#include "core/library/decimal_id.h"
#include "core/utils/run/timing.h"

namespace brendolax::library {
namespace {

using db::Medium;

// The ids as a log line shows a list: "[1 2 3]".
std::string IdsText(std::span<const int64_t> ids) {
  std::string text = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) text += ' ';
    text += std::to_string(ids[i]);
  }
  return text + "]";
}

// The state a restored medium returns to: uploaded when the service holds it.
int64_t RestoredState(const Medium &m) {
  return m.remote_id ? db::kUploadStateUploaded : db::kUploadStatePending;
}

}  // namespace

// Describes one list action as data for RunList. A restore is the exception: RunList recognises it
// by its name and takes each new state from the row.
struct MediaActions::ListAction {
  std::string_view name;
  bool (*wants)(const Medium &);
  db::BulkMediaColumn column;
  int64_t value;
  // Reports a changed medium; `state` is its new state.
  void (*tell)(app::ObserverHub &hub, int64_t id, int64_t value, int64_t state);
};

namespace {

void TellLike(app::ObserverHub &hub, int64_t id, int64_t value, int64_t) {
  hub.MediaLikeChanged(id, value == 1);
}
void TellHide(app::ObserverHub &hub, int64_t id, int64_t value, int64_t) {
  hub.MediaHideChanged(id, value == 1);
}
// Uses the medium's own new state, not the action's value: after a restore, one list can hold both
// uploaded and pending media.
void TellState(app::ObserverHub &hub, int64_t id, int64_t, int64_t state) {
  hub.MediaStateUpdated(id, state);
}

}  // namespace

base::Result<> MediaActions::LikeItems(std::span<const int64_t> ids) {
  static constexpr ListAction kLike{"LikeItems", [](const Medium &m) { return m.liked != 1; },
                                    db::BulkMediaColumn::kLiked, 1, TellLike};
  return RunList(kLike, ids);
}

base::Result<> MediaActions::UnLikeItems(std::span<const int64_t> ids) {
  static constexpr ListAction kUnLike{"UnLikeItems", [](const Medium &m) { return m.liked != 0; },
                                      db::BulkMediaColumn::kLiked, 0, TellLike};
  return RunList(kUnLike, ids);
}

base::Result<> MediaActions::HideItems(std::span<const int64_t> ids) {
  static constexpr ListAction kHide{"HideItems", [](const Medium &m) { return m.hidden != 1; },
                                    db::BulkMediaColumn::kHidden, 1, TellHide};
  return RunList(kHide, ids);
}

base::Result<> MediaActions::UnHideItems(std::span<const int64_t> ids) {
  static constexpr ListAction kUnHide{"UnHideItems", [](const Medium &m) { return m.hidden != 0; },
                                      db::BulkMediaColumn::kHidden, 0, TellHide};
  return RunList(kUnHide, ids);
}

base::Result<> MediaActions::TrashItems(std::span<const int64_t> ids) {
  // The comparison also spares states above trashed, so none of them is brought back to the trash.
  static constexpr ListAction kTrash{
      "TrashItems", [](const Medium &m) { return m.state < db::kUploadStateTrashed; },
      db::BulkMediaColumn::kState, db::kUploadStateTrashed, TellState};
  return RunList(kTrash, ids);
}

base::Result<> MediaActions::UnTrashItems(std::span<const int64_t> ids) {
  // The column is not used: a restore's state depends on each row's service id.
  static constexpr ListAction kUnTrash{
      "UnTrashItems", [](const Medium &m) { return m.state == db::kUploadStateTrashed; },
      db::BulkMediaColumn::kState, 0, TellState};
  return RunList(kUnTrash, ids);
}

// An unknown id is logged and skipped, so it does not stop the rest. A failed write is returned
// before any event or sync.
base::Result<> MediaActions::RunList(const ListAction &action, std::span<const int64_t> ids) {
  parts_.logger.Debug(action.name, "count", ids.size(), "ids", IdsText(ids));
  const bool untrash = action.name == "UnTrashItems";
  std::vector<std::pair<int64_t, int64_t>> changed;  // id and its new state
  auto written = utils::MeasureDurationE(parts_.logger, action.name, [&]() -> base::Result<> {
    const base::Context ctx = base::Context::Background();
    std::lock_guard lock(mu_);
    const int64_t account = parts_.repo.GetAccountId();
    for (int64_t id : ids) {
      auto medium = parts_.repo.FindMediaById(ctx, id);
      if (!medium) {
        parts_.logger.Warn("medium not found", "id", id);
        continue;
      }
      if (!CanModifyMedium(*medium, account) || !action.wants(*medium)) continue;
      // For example, restoring 4 with a service id and 5 without one records uploaded for 4 and
      // pending for 5. The bulk restore must choose by the same rule, as observers are given these
      // values.
      changed.emplace_back(id, untrash ? RestoredState(*medium) : action.value);
    }
    if (changed.empty()) return base::Ok();
    std::vector<int64_t> changed_ids;
    for (const auto &[id, state] : changed) changed_ids.push_back(id);
    if (untrash) {
      return parts_.repo.UntrashMediaBulk(ctx, changed_ids, db::kUploadStatePending,
                                          db::kUploadStateUploaded);
    }
    return parts_.repo.BulkUpdateMedia(ctx, action.column, action.value, changed_ids);
  });
  if (!written || changed.empty()) return written;
  // The lock ended with the lambda, so an observer may call another action without waiting on
  // itself.
  for (const auto &[id, state] : changed) action.tell(parts_.hub, id, action.value, state);
  StartSyncInBackground();
  return base::Ok();
}

base::Result<> MediaActions::TrashItemsString(std::string_view ids) {
  return utils::MeasureDurationE(parts_.logger, "TrashItems",
                                 [&] { return SetTrashState(ids, true); });
}

base::Result<> MediaActions::UnTrashItemsString(std::string_view ids) {
  return utils::MeasureDurationE(parts_.logger, "UnTrashItems",
                                 [&] { return SetTrashState(ids, false); });
}

// Parses ids joined by the separator and changes each in its own step. Ids that change nothing are
// passed over, and one sync serves the whole list.
base::Result<> MediaActions::SetTrashState(std::string_view ids, bool trash) {
  constexpr std::string_view kSeparator = "|||";
  const base::Context ctx = base::Context::Background();
  bool any = false;
  // For "12|||34", 7 characters long, the parts begin at 0 and 5, and the next start, 10, ends the
  // loop. A trailing separator leaves start equal to the size, giving one more, empty part that is
  // skipped.
  for (size_t start = 0; start <= ids.size();) {
    size_t end = ids.find(kSeparator, start);
    if (end == std::string_view::npos) end = ids.size();
    const std::string_view part = ids.substr(start, end - start);
    start = end + kSeparator.size();
    if (part.empty()) continue;
    const int64_t id = BX_TRY(ParseDecimalId(part));
    auto written = BX_TRY(ModifyItem(ctx, id, [trash](Medium &m) {
      if (trash) {
        if (m.state >= db::kUploadStateTrashed) return false;
        m.state = db::kUploadStateTrashed;
        return true;
      }
      if (m.state != db::kUploadStateTrashed) return false;
      m.state = RestoredState(m);
      return true;
    }));
    if (!written) continue;
    any = true;
    parts_.hub.MediaStateUpdated(id, written->state);
  }
  if (any) parts_.start_sync();
  return base::Ok();
}

base::Result<> MediaActions::DeleteItem(int64_t id) {
  return utils::MeasureDurationE(parts_.logger, "DeleteItem", [&]() -> base::Result<> {
    auto written = BX_TRY(ModifyItem(base::Context::Background(), id, [](Medium &m) {
      // A trashed medium passes, so that it can be deleted from the trash; a state beyond trashed
      // is left alone.
      if (m.state > db::kUploadStateTrashed) return false;
      m.state = db::kUploadStateTombstone;
      return true;
    }));
    if (!written) return base::Ok();
    parts_.hub.MediaRemoved(id);
    StartSyncInBackground();
    return base::Ok();
  });
}

base::Result<> MediaActions::EmptyTrash() {
  return utils::MeasureDurationE(parts_.logger, "EmptyTrash", [&]() -> base::Result<> {
    {
      std::lock_guard lock(mu_);
      BX_TRY(parts_.repo.EmptyTrash(base::Context::Background()));
    }
    // Runs after the block has released the lock, and also when the trash held nothing.
    parts_.start_sync();
    return base::Ok();
  });
}

base::Result<> MediaActions::IgnoreUploadItem(int64_t id) {
  {
    std::lock_guard lock(mu_);
    // Ignoring an uploaded, trashed or deleted medium would hide it from the
    // service's view or drop the push of its trash state: the statement leaves
    // those alone, also one whose upload finishes meanwhile.
    if (!BX_TRY(parts_.repo.IgnoreUpload(base::Context::Background(), id))) return base::Ok();
  }
  // The row is written first, then the queue loses the id. An empty std::function would throw when
  // called, hence the test.
  if (parts_.remove_from_upload_queue) parts_.remove_from_upload_queue(id);
  parts_.hub.MediaStateUpdated(id, db::kUploadStateIgnored);
  return base::Ok();
}

bool MediaActions::CanModifyMedium(const Medium &medium, int64_t account) const {
  if (!medium.from_share || !medium.owner_id) return true;
  // Account 0 matches no owner, not even an owner id of 0.
  if (account != 0 && static_cast<uint64_t>(*medium.owner_id) == static_cast<uint64_t>(account)) {
    return true;
  }
  parts_.logger.Error("cannot modify foreign medium", "id", medium.id);
  return false;
}

// Callers read an empty optional as nothing written: no such row, a foreign medium, or a `change`
// that returned false. `change` runs under mu_, so it must not call an action of this object.
base::Result<std::optional<Medium>> MediaActions::ModifyItem(const base::Context &ctx, int64_t id,
                                                             const Change &change) {
  std::lock_guard lock(mu_);
  const int64_t account = parts_.repo.GetAccountId();
  bool found = false;
  auto written = BX_TRY(parts_.repo.ModifyMedium(ctx, id, [&](Medium &m) {
    found = true;
    return CanModifyMedium(m, account) && change(m);
  }));
  if (!found) parts_.logger.Warn("medium not found", "id", id);
  return written;
}

void MediaActions::StartSyncInBackground() {
  // Copies start_sync, so the job does not depend on this object still being there.
  parts_.go([start = parts_.start_sync] { start(); });
}

}  // namespace brendolax::library
