// The settings area of the repository: cached reads, writes in one transaction, the
// defaults written at start, the five secret settings kept in the secret store and never
// in the table (their values never reach a log line), and the typed settings of the grid
// and the backup mode. Cache entries and secrets that a transaction writes take effect
// only once it commits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/db.h"
#include "core/db/queries/records.h"
#include "core/db/repo/repo_core.h"
#include "core/db/repo/repo_types.h"

namespace brendolax::db {

class RepoSettings : public virtual RepoCore {
 public:
  // The value, or nothing when the key has none. Answers from the cache when it can; a
  // key found without a row is cached as absent, a failed read is not cached.
  std::optional<std::string> GetSetting(const base::Context& ctx, std::string_view key);
  // Replaces the row (clearing its dirty mark) in one transaction, then caches the value.
  base::Result<> SetSetting(const base::Context& ctx, std::string_view key, std::string_view value);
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
  // The rows changed here and not yet sent; the secret settings are never among them.
  base::Result<std::vector<Setting>> GetDirtySettings(const base::Context& ctx);
  // After a push: clears the mark of each row that still holds the value sent, in one
  // transaction; a value changed during the push stays marked for the next one.
  base::Result<> MarkSettingsClean(const base::Context& ctx, std::span<const Setting> pushed);

 protected:
  ~RepoSettings() override = 0;

  // Run once by the repository's constructor; each failure is logged, none is fatal.
  void WriteDefaults();
  void MoveSecretRows();
  // True only when the library answers that it has no settings table yet.
  bool LacksSettingsTable();

 private:
  // The row or secret entry of `key`: nothing for none, an error for a failed read.
  base::Result<std::optional<std::string>> ReadSetting(const base::Context& ctx,
                                                       std::string_view key);
  base::Result<> WriteSetting(const base::Context& ctx, const Db& tx, std::string_view key,
                              std::string_view value);
  base::Result<> SetDefault(const base::Context& ctx, std::string_view key, std::string_view value);
};

}  // namespace brendolax::db
