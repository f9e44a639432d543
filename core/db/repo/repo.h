// The repository: the one object through which the services of the core read and write
// the library database.
//
// Locking: reads take the repository's lock for reading, writes for writing, and the
// writes whose statements must stand or fall together run in one transaction under it.
// Operations whose names end in Tx run on the transaction handle their caller passes
// and take no lock: only other repository operations, which already hold the writer
// lock, call them. The lock is not re-entrant and a waiting writer keeps new readers
// out, so no operation calls another that locks while it holds the lock.
//
// Settings are cached: a cached read takes no lock and runs no statement. The five
// secret settings are kept in a SecretStore and never in the table; their values never
// reach a log line. Cache entries and secrets that a transaction writes take effect only
// once it commits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/account_records.h"
#include "core/api/id.h"
#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/base/time.h"
#include "core/db/queries/db.h"
#include "core/db/queries/media_lookup_queries.h"
#include "core/db/queries/medium.h"
#include "core/db/queries/records.h"
#include "core/db/repo/read_mostly_map.h"
#include "core/db/repo/repo_clusters.h"
#include "core/db/repo/repo_grid_collections.h"
#include "core/db/repo/repo_lock.h"
#include "core/db/repo/repo_search_faces.h"
#include "core/db/repo/repo_types.h"
#include "core/db/repo/secret_store.h"
#include "core/db/schema/migration.h"

namespace brendolax::db {

// True when `err`, or an error it wraps, is SQLite's constraint violation (a unique or
// primary key, a foreign key, a NOT NULL column).
bool IsConstraintError(const base::Error& err);

// What a login stores of the account.
struct AccountSettings {
  std::string account_id;  // the service's id as unsigned decimal text
  std::string email;
  std::string first_name;
  std::string last_name;
  std::string support_token;
  std::string api_key;
  int64_t storage_used_by_me = 0;
  std::string language;
  crypto::Bytes index_key;
  crypto::Bytes default_collection_key;
  crypto::Bytes label_key;
  crypto::Bytes main_key;
  std::string default_collection_id;  // unsigned decimal text
  int64_t storage_used = 0;
  int64_t storage_available = 0;
  // By the service's names: "showGpsMap", "faceRecognition", "faceSync".
  std::map<std::string, bool> feature_flags;
};

// What each fetch of the account record refreshes.
struct AccountUpdates {
  std::string email;
  std::string first_name;
  std::string last_name;
  std::string support_token;
  std::string language;
  int64_t storage_used_by_me = 0;
  int64_t storage_used = 0;
  int64_t storage_available = 0;
  std::map<std::string, bool> feature_flags;
};

// A medium found locally and not yet imported.
struct NotImportedMedium {
  std::string local_reference;
  std::string file_name;
  base::Time ts;  // capture time
  int64_t type = 0;
  UploadState state = kUploadStatePending;
  std::string bucket;
  bool hidden = false;
  bool liked = false;
  Bytes meta_data;
};

// A local medium whose size and hashes are known, for the upload queue.
struct LocalUpload {
  std::string local_reference;
  int64_t type = 0;
  int64_t local_size = 0;
  std::string file_name;
  std::string bucket;
  std::optional<Bytes> sha1;
  std::optional<uint64_t> xxh3;
  bool liked = false;  // ignored media are never liked
  base::Time ts;       // capture time
  Bytes meta_data;
};

// The service's view of one medium.
struct RemoteMedium {
  std::string remote_id;  // unsigned decimal text
  std::string file_name;
  base::Time ts;  // capture time
  Bytes sha1;
  std::optional<uint64_t> xxh3;
  int64_t type = 0;
  UploadState state = kUploadStateUploaded;
  Bytes key;  // the medium's key, sealed
  Bytes meta_data;
  base::Time updated_at;
  int64_t version = 0;
  int64_t format = 0;
  bool liked = false;
  bool hidden = false;
};

class Repo : public MigrationRepository {
 public:
  // Writes the default settings that are missing and moves plain rows of secret settings
  // into `secrets`. Never fails: a step that fails is logged at ERROR with the error's
  // text (on a database without tables, before the first migration, every step does).
  Repo(Db db, base::Logger logger, std::shared_ptr<SecretStore> secrets,
       base::Clock& clock = base::SystemClock());
  ~Repo() override = default;
  Repo(const Repo&) = delete;
  Repo& operator=(const Repo&) = delete;

  // Waits for the running operations and closes the database; later operations that
  // reach the database fail, cached settings still read.
  base::Result<> Close();

  // ---- Settings ----

  // The value, or nothing when the key has none. Answers from the cache when it can; a
  // key found without a row is cached as absent, a failed read is not cached.
  std::optional<std::string> GetSetting(const base::Context& ctx, std::string_view key);
  // Replaces the row (clearing its dirty mark) in one transaction, then caches the value.
  base::Result<> SetSetting(const base::Context& ctx, std::string_view key,
                            std::string_view value);
  base::Result<> SetSettingTx(const base::Context& ctx, const Db& tx, std::string_view key,
                              std::string_view value);
  base::Result<> SetSettingBool(const base::Context& ctx, std::string_view key, bool value);
  base::Result<> SetSettingBoolTx(const base::Context& ctx, const Db& tx, std::string_view key,
                                  bool value);
  // True only for the exact text "true".
  bool GetSettingBool(const base::Context& ctx, std::string_view key);
  bool GetBoolSetting(const base::Context& ctx, std::string_view key) {
    return GetSettingBool(ctx, key);
  }
  // Read from the table, not the cache; nothing for a missing row, a failed read or a
  // text that does not parse.
  std::optional<int64_t> GetSettingInt(const base::Context& ctx, std::string_view key);
  std::optional<double> GetSettingFloat(const base::Context& ctx, std::string_view key);
  // Every row of the table in its own order; the secret settings are never among them.
  base::Result<std::vector<Setting>> GetAllSettings(const base::Context& ctx);
  // The stored language, read from the table; "en" when there is none.
  std::string GetLanguageFormat();
  std::optional<base::Time> GetVeryFirstQueryTime(const base::Context& ctx);
  base::Result<> SetVeryFirstQueryTime(const base::Context& ctx, const base::Time& time);
  // "day" or "week" when stored exactly so, else "month".
  GridGrouping GetGridGrouping(const base::Context& ctx);
  // 1 to 6; 3 when none is stored.
  int64_t GetGridColumnCount(const base::Context& ctx);
  // Clamps to 1..6 and writes only a changed value.
  base::Result<> SetGridColumnCount(const base::Context& ctx, int64_t count);
  // "manual" when none is stored.
  BackupMode GetBackupMode(const base::Context& ctx);
  // Stores the mode and moves the waiting media between ignored ("manual") and queued
  // (any other mode), in one transaction. Fails with "error setting backup mode: %w".
  base::Result<> SetBackupMode(const base::Context& ctx, const BackupMode& mode);

  // ---- Account, keys, feature flags and cursors ----

  // The stored account id, kept once read; 0 while none is stored.
  int64_t GetAccountId();
  // True when e-mail, account id, default collection id and key are all stored.
  bool IsLoggedIn(const base::Context& ctx);
  std::optional<std::string> GetApiKey(const base::Context& ctx);
  // The keys' bytes; empty when missing or not valid Base64.
  crypto::Bytes GetIndexKey(const base::Context& ctx);
  crypto::Bytes GetLabelKey(const base::Context& ctx);
  crypto::Bytes GetMainKey(const base::Context& ctx);
  crypto::Bytes GetDefaultCollectionKey(const base::Context& ctx);
  // Nothing when none is stored; 0 for a text that is not an unsigned decimal number.
  std::optional<api::ID> GetDefaultCollectionId(const base::Context& ctx);
  // Stores the account after a login, in one transaction; the media cursor is emptied so
  // that the next pull starts from the beginning.
  base::Result<> SetAccount(const base::Context& ctx, const AccountSettings& account);
  base::Result<> SetAccountUpdates(const base::Context& ctx, const AccountUpdates& updates);
  // `redemptions` is stored as JSON: nothing as null, an empty list as [].
  base::Result<> SetReferralSettings(
      const base::Context& ctx, std::string_view code, std::string_view share_url,
      int64_t bonus_bytes, int64_t total_bonus_bytes,
      const std::optional<std::vector<api::ReferralRedemption>>& redemptions);
  base::Result<> SetReferralSettingsTx(
      const base::Context& ctx, const Db& tx, std::string_view code, std::string_view share_url,
      int64_t bonus_bytes, int64_t total_bonus_bytes,
      const std::optional<std::vector<api::ReferralRedemption>>& redemptions);
  // A value the service reports: a row changed here and not yet sent keeps its own
  // value, unless the two agree.
  base::Result<> UpdateRemoteSettingBoolTx(const base::Context& ctx, const Db& tx,
                                           std::string_view key, bool value);
  base::Result<> UpdateRemoteFeatureFlagTx(const base::Context& ctx, const Db& tx,
                                           std::string_view flag, bool value);
  base::Result<> SetFeatureEnabled(const base::Context& ctx, std::string_view flag, bool value);
  base::Result<> SetFeatureEnabledTx(const base::Context& ctx, const Db& tx,
                                     std::string_view flag, bool value);
  bool IsFeatureEnabled(const base::Context& ctx, std::string_view flag);
  // Marks (or unmarks) the rows as changed here and not yet sent, in one transaction.
  base::Result<> SetSettingsDirty(const base::Context& ctx, std::span<const std::string> keys,
                                  bool dirty);
  base::Result<> SetFeatureDirty(const base::Context& ctx, std::string_view flag, bool dirty);
  base::Result<std::vector<Setting>> GetDirtySettings(const base::Context& ctx);
  // Empty when none is stored.
  std::string GetUpdateMediaCursor(const base::Context& ctx);
  std::string GetInitialMediaCursor(const base::Context& ctx);
  base::Result<> SetUpdateMediaCursor(const base::Context& ctx, std::string_view cursor);
  base::Result<> SetInitialMediaCursor(const base::Context& ctx, std::string_view cursor);

  // ---- Sync folders ----

  // A new folder: status "NEW", never scanned, all counts 0. A directory already stored
  // fails with a constraint error.
  base::Result<SyncFolder> AddSyncDirectory(const base::Context& ctx, std::string_view directory,
                                            bool enabled);
  base::Result<std::vector<SyncFolder>> GetSyncDirectories(const base::Context& ctx);
  // ErrNoRows() when there is no such folder.
  base::Result<SyncFolder> GetSyncDirectory(const base::Context& ctx, int64_t id);
  base::Result<SyncFolder> GetSyncDirectoryByName(const base::Context& ctx,
                                                  std::string_view directory);
  // These three read the folder back after the update: ErrNoRows() for an id no folder
  // has.
  base::Result<> SetSyncDirectoryStatus(const base::Context& ctx, int64_t id,
                                        std::string_view status);
  base::Result<> SetSyncDirectoryLastScan(const base::Context& ctx, int64_t id,
                                          const base::Time& last_scan);
  base::Result<> SetSyncDirectoryCounts(const base::Context& ctx, int64_t id, int64_t images,
                                        int64_t videos, int64_t live_photos, int64_t ignored);
  base::Result<> SetSyncDirectoryEnabled(const base::Context& ctx, int64_t id, bool enabled);
  // Every folder is scanned in full next time.
  base::Result<> ResetSyncFoldersLastScan(const base::Context& ctx);
  base::Result<> RemoveSyncDirectory(const base::Context& ctx, std::string_view directory);
  base::Result<> DeleteSyncDirectory(const base::Context& ctx, int64_t id);

  // ---- Media rows: lookups, hashes and local references ----

  // Nothing both for no match and for a failed read.
  std::optional<Medium> FindMediaById(const base::Context& ctx, int64_t id);
  std::optional<Medium> FindMediaByRemoteId(const base::Context& ctx, api::ID id);
  std::optional<Medium> FindMediaByLocalReference(const base::Context& ctx,
                                                  std::string_view local_reference);
  // Empty both for no match and for a failed read.
  std::vector<Medium> FindMediaBySha1(const base::Context& ctx, const Bytes& sha1);
  std::vector<Medium> FindMediaByXXH3(const base::Context& ctx, uint64_t xxh3);
  std::vector<Medium> FindNonLocalBySha1(const base::Context& ctx, const Bytes& sha1);
  std::vector<Medium> FindRemoteOnlyByFileName(const base::Context& ctx,
                                               std::string_view file_name);
  base::Result<std::vector<GetMediaHashesRow>> GetMediaHashes(const base::Context& ctx);
  base::Result<std::vector<std::string>> GetAllKnownLocalIdentifiers(const base::Context& ctx);
  base::Result<std::vector<int64_t>> GetCacheableMedia(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetLocalAvailableMedia(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetDownloadableMedia(const base::Context& ctx);
  // The duplicate rule: when no other medium carries the hash it becomes the medium's
  // own (stored); otherwise nothing is written and every row carrying it comes back.
  // Trashed, tombstoned, ignored and shared media count as duplicates too.
  base::Result<DuplicateCheck> SetSha1OrFindDuplicates(const base::Context& ctx, int64_t id,
                                                       const Bytes& sha1);
  base::Result<DuplicateCheck> SetXxh3OrFindDuplicates(const base::Context& ctx, int64_t id,
                                                       uint64_t xxh3);
  // Nothing writes NULL.
  base::Result<> SetMediaLocalReferenceById(const base::Context& ctx, int64_t id,
                                            const std::optional<std::string>& local_reference);
  base::Result<> SetMediaLocalBucketById(const base::Context& ctx, int64_t id,
                                         std::string_view bucket);
  // The medium and its faces, in one transaction.
  base::Result<> DeleteMediaByRemoteId(const base::Context& ctx, std::string_view remote_id);
  // The row and its sort key, in one transaction; a local reference already stored
  // fails with a constraint error.
  base::Result<Medium> InsertNotImported(const base::Context& ctx, const NotImportedMedium& medium);
  // Only rows not imported yet; stops at the first failure, keeping what it deleted.
  base::Result<> DeleteNotImported(const base::Context& ctx,
                                   std::span<const std::string> local_references);
  base::Result<int64_t> DeleteNotImportedByType(const base::Context& ctx, int64_t type);
  base::Result<int64_t> DeleteNotImportedByCollection(const base::Context& ctx,
                                                      std::string_view bucket);
  // Each medium through InsertRemoteMedia, committed one by one; stops at the first
  // failure. Every medium must carry a remote id and metadata.
  base::Result<> InsertMedias(const base::Context& ctx, std::span<const Medium> media);

  // ---- Upload queue, media states and trash ----

  base::Result<Medium> AddUpload(const base::Context& ctx, const LocalUpload& upload);
  base::Result<Medium> AddIgnoredUpload(const base::Context& ctx, const LocalUpload& upload);
  // Ignored to queued, with the error count reset; any other state is left alone.
  base::Result<> MarkForUpload(const base::Context& ctx, int64_t id);
  base::Result<> SetMediaState(const base::Context& ctx, int64_t id, UploadState state);
  base::Result<> IncrementUploadError(const base::Context& ctx, int64_t id,
                                      std::string_view error);
  base::Result<> SetErrorMessage(const base::Context& ctx, std::string_view error, int64_t id);
  base::Result<> ResetUploadErrors(const base::Context& ctx);
  // Media without a remote id go to `state_local`, the others to `state_remote`.
  base::Result<> UntrashMediaBulk(const base::Context& ctx, std::span<const int64_t> ids,
                                  UploadState state_local, UploadState state_remote);
  // Trashed media (not of shares) become dirty tombstones.
  base::Result<> EmptyTrash(const base::Context& ctx);
  base::Result<> TombstoneMedia(const base::Context& ctx, int64_t id);
  // Removes the tombstones the service has seen.
  base::Result<> ClearTombstoneMedia(const base::Context& ctx);
  // The medium and its faces, in one transaction.
  base::Result<> DeleteMedia(const base::Context& ctx, int64_t id);
  base::Result<> SetMediaLikedBulk(const base::Context& ctx, std::span<const int64_t> ids,
                                   bool liked);
  base::Result<> SetMediaHiddenBulk(const base::Context& ctx, std::span<const int64_t> ids,
                                    bool hidden);
  base::Result<> SetMediaStateBulk(const base::Context& ctx, std::span<const int64_t> ids,
                                   UploadState state);
  // One statement: sets the column, raises the version, stamps the time and marks the
  // rows dirty. An empty list does nothing.
  base::Result<> BulkUpdateMedia(const base::Context& ctx, BulkMediaColumn column,
                                 int64_t value, std::span<const int64_t> ids);
  // Writes the row's version, flags, state, update time and dirty mark.
  base::Result<> UpdateMediaItem(const base::Context& ctx, const Medium& medium);

  base::Result<std::vector<Medium>> GetUploads(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetNotUploaded(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetIgnoredMedia(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetFailedUploads(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetLocallyModifiedMedia(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetLocalOnlyItems(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetMediaGridMedia(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetMediaGridMediaWhereType(const base::Context& ctx,
                                                               int64_t type);
  base::Result<std::vector<Medium>> GetMediaGridMediaWhereState(const base::Context& ctx,
                                                                UploadState state);
  base::Result<std::vector<Medium>> GetMediaGridMediaWhereStateNotUploaded(
      const base::Context& ctx);
  base::Result<std::vector<Medium>> GetMediaGridMediaWithoutCollection(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetLikedMedia(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetTrashedMedia(const base::Context& ctx);
  base::Result<std::vector<Medium>> GetHiddenMedia(const base::Context& ctx);
  // One page of the queue of one type, by id: pass 0 first, then the last id of the
  // previous page; an empty page ends the walk.
  base::Result<std::vector<Medium>> GetUnfinishedItems(const base::Context& ctx, int64_t type,
                                                       int64_t after_id, int64_t page_size,
                                                       int64_t error_limit);
  base::Result<int64_t> CountUnfinishedItems(const base::Context& ctx, int64_t error_limit);
  base::Result<int64_t> CountUnfinishedItemsByType(const base::Context& ctx, int64_t type,
                                                   int64_t error_limit);
  // The four counts under one read lock, so they agree with one state of the table.
  base::Result<SyncStats> GetSyncStats(const base::Context& ctx);

  // ---- Cache-access and log tables ----

  // A second put of the same type and reference adds its size to the row and keeps the
  // first put's part and extension.
  base::Result<> CachePut(const base::Context& ctx, int64_t type, int64_t reference, int64_t part,
                          int64_t size, std::string_view extension);
  base::Result<> CacheDelete(const base::Context& ctx, int64_t type, int64_t reference);
  base::Result<> CacheTouch(const base::Context& ctx, int64_t type, int64_t reference);
  // Rows of every type but the square thumbnails (10 and below), least recently used
  // first.
  base::Result<std::vector<CacheAccessStat>> CacheGetEvictableKeys(const base::Context& ctx,
                                                                   int64_t limit);
  base::Result<int64_t> CacheGetTotalSize(const base::Context& ctx);
  base::Result<std::vector<CacheAccessStat>> CacheGetAllByReference(const base::Context& ctx,
                                                                    int64_t reference);
  base::Result<> CacheDeleteAll(const base::Context& ctx);
  base::Result<> InsertLog(const base::Context& ctx, const base::Time& time, int64_t level,
                           std::string_view message, std::string_view attributes);
  // Records at `min_level` or above, newest first.
  base::Result<std::vector<Log>> GetLogs(const base::Context& ctx, int64_t min_level);
  base::Result<> ClearLogs(const base::Context& ctx);
  // Deletes the records older than 72 hours.
  base::Result<> CleanupLogs(const base::Context& ctx);

  // ---- Remote media records ----

  // A medium the service knows and the library does not, with its size and sort key; a
  // remote id already stored fails with a constraint error and writes nothing.
  base::Result<Medium> InsertRemoteMedia(const base::Context& ctx, const RemoteMedium& medium);
  // The same on the caller's transaction, for inserting many media in one.
  base::Result<Medium> InsertRemoteMediaTx(const base::Context& ctx, const Db& tx,
                                           const RemoteMedium& medium);
  // Overwrites row `id` with the service's fields, keeping the search labels and faces
  // the library's metadata has and the service's lacks.
  base::Result<> SetRemoteMediaInfo(const base::Context& ctx, const RemoteMedium& medium,
                                    int64_t id);
  // Fills the missing sizes from the media's metadata records.
  base::Result<> BackfillMediaSizes(const base::Context& ctx) override;
  base::Result<> RepairMedia(const MediaRepair& repair) override;

  // ---- The other areas of the repository, declared in their own files ----
#include "core/db/repo/repo_clusters.inc"
#include "core/db/repo/repo_grid_collections.inc"
#include "core/db/repo/repo_search_faces.inc"

 private:
  class TxEffects;

  std::shared_lock<RepoLock> ReadLock() { return std::shared_lock(mutex_); }
  std::unique_lock<RepoLock> WriteLock() { return std::unique_lock(mutex_); }

  // One generated statement on q_ under the reader lock (Read) or the writer lock
  // (Write): Read<&Db::GetTrashedMedia>(ctx).
  template <auto kQuery, class... A>
  auto Read(const base::Context& ctx, const A&... args) {
    auto lock = ReadLock();
    return (q_.*kQuery)(ctx, args...);
  }
  template <auto kQuery, class... A>
  auto Write(const base::Context& ctx, const A&... args) {
    auto lock = WriteLock();
    return (q_.*kQuery)(ctx, args...);
  }

  // Runs `fn` in one transaction; the cache entries and secrets that the Tx operations
  // inside it write take effect when it commits. The caller holds the writer lock.
  base::Result<> RunTx(const std::function<base::Result<>(const Db&)>& fn);
  // Adds the changes `add` makes to the pending changes of the repository transaction
  // `tx` is bound to; a handle bound to no repository transaction makes them at once.
  base::Result<> Defer(const Db& tx, const std::function<void(TxEffects&)>& add);

  // Writes the sort key of a row just inserted, from its capture time and new id, and
  // puts it into `medium`.
  static base::Result<> StoreSortOrder(const base::Context& ctx, const Db& tx,
                                       const base::Time& ts, Medium& medium);

  // Inserts a local medium whose size and hashes are known, with its sort key, in one
  // transaction.
  base::Result<Medium> AddLocalUpload(const base::Context& ctx, const LocalUpload& upload,
                                      UploadState state, bool liked);

  // The row or secret entry of `key`: nothing for none, an error for a failed read.
  base::Result<std::optional<std::string>> ReadSetting(const base::Context& ctx,
                                                       std::string_view key);
  base::Result<> WriteSetting(const base::Context& ctx, const Db& tx, std::string_view key,
                              std::string_view value);
  base::Result<> SetDefault(const base::Context& ctx, std::string_view key,
                            std::string_view value);
  void WriteDefaults();
  void MoveSecretRows();
  using SettingValues = std::span<const std::pair<std::string_view, std::string>>;
  // Each value with SetSettingTx, in order, stopping at the first failure.
  base::Result<> SetSettingsTx(const base::Context& ctx, const Db& tx, SettingValues values);
  // The values and then the flags in one transaction; a flag that cannot be stored, or
  // that this client does not know, never fails it.
  base::Result<> StoreAccount(const base::Context& ctx, SettingValues values,
                              const std::map<std::string, bool>& flags, bool from_service);
  void StoreFeatureFlags(const base::Context& ctx, const Db& tx,
                         const std::map<std::string, bool>& flags, bool from_service);
  crypto::Bytes GetKey(const base::Context& ctx, std::string_view key);

  Db q_;
  RepoLock mutex_;
  base::Logger logger_;
  ReadMostlyMap<std::string, std::optional<std::string>> settings_cache_;
  ReadMostlyMap<int64_t, User> user_cache_;
  std::atomic<int64_t> cached_account_id_{0};
  std::shared_ptr<SecretStore> secrets_;
  base::Clock& clock_;

  std::mutex pending_mu_;
  std::map<const SqlTx*, TxEffects*> pending_;
};

// The repository of the library behind `db`, keeping its secrets in the file
// "secrets.json" beside the database.
Repo NewRepo(Db db, base::Logger logger);

}  // namespace brendolax::db
