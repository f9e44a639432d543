// Logout and the account reset: the library goes back to a state without account data.
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/format.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/repo_tx_effects.h"
#include "core/db/repo/setting_keys.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;

// Where the next pulls resume; without them every pull starts from the beginning.
constexpr std::array<std::string_view, 7> kSyncPositions = {
    "remoteSearchLabelCursor", setting::kRemoteMediaCursor,  "remoteCollectionMediaCursor",
    "remoteCollectionCursor",  setting::kVeryFirstQueryTime, setting::kInitialRemoteMediaCursor,
    "initialRemoteHasNext"};

constexpr std::array<std::string_view, 3> kStorageFigures = {
    setting::kRemoteStorageUsedByMe, setting::kRemoteStorageUsed, setting::kRemoteStorageAvailable};

// The library's own tables emptied by a reset, children before their parents.
constexpr std::array<std::string_view, 7> kEmptiedTables = {
    "DELETE FROM media",     "DELETE FROM search_label_media", "DELETE FROM search_label",
    "DELETE FROM log",       "DELETE FROM cache_access_stat",  "DELETE FROM collection_media",
    "DELETE FROM collection"};

base::Result<> Run(const Ctx& ctx, const Db& tx, std::string_view statement) {
  BX_TRY(tx.ExecContext(ctx, statement));
  return base::Ok();
}

// Deleted rows keep their bytes in the file's free pages, and in the write-ahead log,
// until something happens to overwrite them: the support token, the names and the keys
// of media and albums would outlive the logout. VACUUM writes the file anew without free
// pages; the checkpoint then moves it out of the log and empties the log.
base::Result<> PurgeDeletedBytes(const Ctx& ctx, const Db& db) {
  BX_TRY(Run(ctx, db, "VACUUM"));
  int busy = 0, log_frames = 0, moved_frames = 0;
  BX_TRY(db.QueryRowContext(ctx, "PRAGMA wal_checkpoint(TRUNCATE)")
             .Scan(busy, log_frames, moved_frames));
  if (busy != 0) return base::Error("the write-ahead log is in use and cannot be emptied");
  return base::Ok();
}

}  // namespace

base::Result<> Repo::Clear(const Ctx& ctx) {
  auto lock = WriteLock();
  settings_cache_.Clear();
  cached_account_id_ = 0;
  BX_TRY(Run(ctx, q_, "DELETE FROM settings"));
  for (std::string_view secret : setting::kSecrets) {
    if (auto removed = secrets_->Remove(secret); !removed) {
      logger_.Error("failed to remove secret setting after clear", "key", secret, "error",
                    removed.error().Message());
    }
  }
  const std::pair<std::string_view, std::string> defaults[] = {
      {setting::kBackupCamera, "true"},
      {setting::kBackupVideos, "true"},
      {setting::kGridGrouping, std::string(kGridGroupingMonth)},
      {setting::kGridColumnCount, "3"},
  };
  for (const auto& [key, value] : defaults) {
    if (auto inserted =
            q_.ExecContext(ctx, "INSERT INTO settings (key, value) VALUES (?,?)", key, value);
        !inserted) {
      logger_.Error("failed to restore setting default after clear", "key", key, "error",
                    inserted.error().Message());
    }
    settings_cache_.Put(std::string(key), value);
  }
  BX_TRY(ResetAccountLocked(ctx, false));
  if (auto purged = PurgeDeletedBytes(ctx, q_); !purged) {
    return base::Errorf("failed to purge the cleared data from the database file: %w",
                        purged.error());
  }
  return base::Ok();
}

base::Result<> Repo::ResetAccount(const Ctx& ctx) {
  auto lock = WriteLock();
  return ResetAccountLocked(ctx, true);
}

// One transaction: a reset that stops halfway must not keep the old sync positions over
// a library whose rows are gone, or the deleted rows would never be pulled again.
base::Result<> Repo::ResetAccountLocked(const Ctx& ctx, bool delete_folders) {
  return RunTx([&](const Db& tx) -> base::Result<> {
    BX_TRY(Run(
        ctx, tx,
        delete_folders ? "DELETE FROM sync_folder" : "UPDATE sync_folder SET last_scan = NULL"));
    for (std::string_view statement : kEmptiedTables) BX_TRY(Run(ctx, tx, statement));
    for (std::string_view key : kSyncPositions) {
      BX_TRY(tx.ExecContext(ctx, "DELETE FROM settings WHERE key = ?", key));
      BX_TRY(Defer(tx, [key](TxEffects& effects) { effects.Forget(key); }));
    }
    for (std::string_view key : kStorageFigures) BX_TRY(SetSettingTx(ctx, tx, key, "0"));
    BX_TRY(ClearFaceEmbeddingsTx(ctx, tx, false));
    return Run(ctx, tx, "DELETE FROM face_cluster_exclusions");
  });
}

}  // namespace brendolax::db
