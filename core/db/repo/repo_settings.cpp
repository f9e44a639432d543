// The settings store: cached reads, writes in one transaction, the defaults written at
// start, the secret settings kept in the secret store, and the typed settings of the
// grid and the backup mode.
#include "core/db/repo/repo_settings.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/base/format.h"
#include "core/db/repo/repo_tx_effects.h"
#include "core/db/repo/setting_keys.h"
#include "core/db/sql/query_descriptor.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

namespace {

// Below DEBUG: a trace of every write, naming the key and never the value.
constexpr base::Level kLevelTrace = -8;

// GetGridColumnCount gives this default when no readable number is stored, and WriteDefaults
// writes the same value, so the two agree before and after the first start.
constexpr int64_t kDefaultGridColumns = 3;
constexpr int64_t kMinGridColumns = 1;
constexpr int64_t kMaxGridColumns = 6;

// Decimal text with an optional sign ("+" too), nothing else.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
  // from_chars takes a minus sign but no plus, so one leading plus is dropped first: "+4" parses
  // as 4, while "++4" is refused.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be used up: for "4x" the parse stops at the x and the result is nothing,
  // not 4. A number too large for T sets ec and gives nothing as well.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view BoolText(bool value) { return value ? "true" : "false"; }

// A secret row that could not be moved into the store may still be in the table, so lists read
// from the table pass through here before they leave the class.
std::vector<Setting> WithoutSecrets(std::vector<Setting> settings) {
  std::erase_if(settings, [](const Setting& s) { return setting::IsSecret(s.key); });
  return settings;
}

}  // namespace

RepoSettings::~RepoSettings() = default;

base::Result<std::optional<std::string>> RepoSettings::ReadSetting(const base::Context& ctx,
                                                                   std::string_view key) {
  // The store is asked first and its entry wins over a plain row. A failed store read returns its
  // error at once and does not go on to the table, so the caller can't mistake it for a missing
  // key.
  if (setting::IsSecret(key)) {
    // A plain row is left only where moving it into the store failed.
    if (auto entry = BX_TRY(secrets_->Get(key))) return entry;
  }
  auto value = q_.GetSetting(ctx, std::string(key));
  if (value) return std::optional<std::string>(*std::move(value));
  // A missing row is a successful read with an empty value, which GetSetting may cache; any other
  // error goes up as an error.
  if (value.error().Is(ErrNoRows())) return std::optional<std::string>();
  return value.error();
}

std::optional<std::string> RepoSettings::GetSetting(const base::Context& ctx,
                                                    std::string_view key) {
  // The cache holds optionals: the outer one tells whether the key is cached, the inner one
  // whether it has a value. A key cached as absent therefore returns nothing here without a query.
  if (auto cached = settings_cache_.Get(key)) return *cached;
  auto lock = ReadLock();
  auto value = ReadSetting(ctx, key);
  // A failed read (busy, closed, no table yet) says nothing about the key: the next
  // read tries again.
  if (!value) return std::nullopt;
  // The entry is put while the read lock is still held, so that a SetSetting can't slip in between
  // the read and this line and have its newer value overwritten.
  settings_cache_.Put(std::string(key), *value);
  return *value;
}

base::Result<> RepoSettings::WriteSetting(const base::Context& ctx, const Db& tx,
                                          std::string_view key, std::string_view value) {
  // The delete also drops a plain row of a secret left by an older library.
  BX_TRY(tx.ClearSetting(ctx, std::string(key)));
  // A secret gets no row at all: after the delete its value goes only to the secret store, through
  // the effects below.
  const bool secret = setting::IsSecret(key);
  if (!secret) BX_TRY(tx.SetSetting(ctx, SetSettingParams{std::string(key), std::string(value)}));
  // Neither the cache nor the store is touched directly here. If a later statement of the same
  // transaction fails, as can happen in SetBackupMode, GetSetting must go on answering with the
  // old value.
  return Defer(tx, [&](TxEffects& effects) {
    if (secret) effects.SetSecret(key, value);
    effects.Cache(key, std::string(value));
  });
}

base::Result<> RepoSettings::SetSetting(const base::Context& ctx, std::string_view key,
                                        std::string_view value) {
  logger_.Log(kLevelTrace, "repo setSetting", "key", key);
  auto lock = WriteLock();
  return RunTx([&](const Db& tx) { return WriteSetting(ctx, tx, key, value); });
}

// Takes no lock and opens no transaction of its own: the write belongs to the caller's tx and
// counts only if that one commits.
base::Result<> RepoSettings::SetSettingTx(const base::Context& ctx, const Db& tx,
                                          std::string_view key, std::string_view value) {
  logger_.Log(kLevelTrace, "repo setSetting", "key", key);
  return WriteSetting(ctx, tx, key, value);
}

base::Result<> RepoSettings::SetSettingBool(const base::Context& ctx, std::string_view key,
                                            bool value) {
  auto lock = WriteLock();
  return RunTx([&](const Db& tx) { return WriteSetting(ctx, tx, key, BoolText(value)); });
}

base::Result<> RepoSettings::SetSettingBoolTx(const base::Context& ctx, const Db& tx,
                                              std::string_view key, bool value) {
  return WriteSetting(ctx, tx, key, BoolText(value));
}

bool RepoSettings::GetSettingBool(const base::Context& ctx, std::string_view key) {
  // An empty optional is unequal to any text, so a missing key and a failed read both come out as
  // false.
  return GetSetting(ctx, key) == "true";
}

std::optional<int64_t> RepoSettings::GetSettingInt(const base::Context& ctx, std::string_view key) {
  auto lock = ReadLock();
  auto value = ReadSetting(ctx, key);
  // The outer test catches a failed read, the inner one a key without a value; only then is there
  // text to parse.
  if (!value || !*value) return std::nullopt;
  return ParseNumber<int64_t>(**value);
}

std::optional<double> RepoSettings::GetSettingFloat(const base::Context& ctx,
                                                    std::string_view key) {
  auto lock = ReadLock();
  auto value = ReadSetting(ctx, key);
  if (!value || !*value) return std::nullopt;
  return ParseNumber<double>(**value);
}

base::Result<std::vector<Setting>> RepoSettings::GetAllSettings(const base::Context& ctx) {
  auto lock = ReadLock();
  return WithoutSecrets(BX_TRY(q_.GetAllSettings(ctx)));
}

base::Result<std::vector<Setting>> RepoSettings::GetDirtySettings(const base::Context& ctx) {
  auto lock = ReadLock();
  return WithoutSecrets(BX_TRY(q_.GetDirtySettings(ctx)));
}

base::Result<> RepoSettings::MarkSettingsClean(const base::Context& ctx,
                                               std::span<const Setting> pushed) {
  // Matching the value as well as the key spares an edit made during the push: the update then
  // finds no row, which is not an error, and the loop goes on.
  static constexpr query::Exec<std::string, std::string> kMarkSettingClean{
      "-- name: MarkSettingClean :exec\n"
      "UPDATE settings SET dirty = false WHERE key = ? AND value = ?\n"};
  auto lock = WriteLock();
  return RunTx([&](const Db& tx) -> base::Result<> {
    for (const Setting& s : pushed) BX_TRY(kMarkSettingClean(tx, ctx, s.key, s.value));
    return base::Ok();
  });
}

std::string RepoSettings::GetLanguageFormat() {
  auto lock = ReadLock();
  auto value = q_.GetSetting(base::Context::Background(), std::string(setting::kLanguage));
  // A failed read also ends in "en", so callers get a language even before the table exists.
  return value ? *value : "en";
}

std::optional<base::Time> RepoSettings::GetVeryFirstQueryTime(const base::Context& ctx) {
  auto value = GetSetting(ctx, setting::kVeryFirstQueryTime);
  if (!value) return std::nullopt;
  auto time = base::Time::ParseRFC3339(*value);
  if (!time) return std::nullopt;
  return *time;
}

base::Result<> RepoSettings::SetVeryFirstQueryTime(const base::Context& ctx,
                                                   const base::Time& time) {
  return SetSetting(ctx, setting::kVeryFirstQueryTime, time.FormatRFC3339());
}

GridGrouping RepoSettings::GetGridGrouping(const base::Context& ctx) {
  auto value = GetSetting(ctx, setting::kGridGrouping);
  // The comparison is exact and an empty optional matches neither name, so "Week" and a missing
  // value both fall through to month.
  if (value == kGridGroupingDay || value == kGridGroupingWeek) return *value;
  return GridGrouping(kGridGroupingMonth);
}

int64_t RepoSettings::GetGridColumnCount(const base::Context& ctx) {
  auto count = GetSettingInt(ctx, setting::kGridColumnCount);
  if (!count) return kDefaultGridColumns;
  // The row can hold any number, so the range is enforced on reading too: a stored 12 reads as 6
  // and a stored -3 as 1.
  return std::clamp(*count, kMinGridColumns, kMaxGridColumns);
}

base::Result<> RepoSettings::SetGridColumnCount(const base::Context& ctx, int64_t count) {
  count = std::clamp(count, kMinGridColumns, kMaxGridColumns);
  // With no row stored the current count is 3, so setting 3 writes nothing.
  if (count == GetGridColumnCount(ctx)) return base::Ok();
  return SetSetting(ctx, setting::kGridColumnCount, std::to_string(count));
}

BackupMode RepoSettings::GetBackupMode(const base::Context& ctx) {
  return GetSetting(ctx, setting::kBackupMode).value_or(BackupMode(kBackupModeManual));
}

base::Result<> RepoSettings::SetBackupMode(const base::Context& ctx, const BackupMode& mode) {
  // The check runs before the write lock is taken, because GetBackupMode takes the read lock
  // itself when the mode is not cached. With no row the mode is already manual, so setting manual
  // then changes neither the row nor the media.
  if (mode == GetBackupMode(ctx)) return base::Ok();
  // In manual mode new media wait as ignored; in any other they are queued. The mode
  // and the media move together: a failure leaves both as they were.
  const bool manual = mode == kBackupModeManual;
  auto lock = WriteLock();
  return RunTx([&](const Db& tx) -> base::Result<> {
    if (auto written = WriteSetting(ctx, tx, setting::kBackupMode, mode); !written) {
      return base::Errorf("error setting backup mode: %w", written.error());
    }
    // The first state is the one the media get, the second the one they leave. This moves one way
    // and is no exchange: going to manual turns pending into ignored, and any other mode turns
    // ignored into pending.
    return tx.SwapNotUploadedBackupState(
        ctx, SwapNotUploadedBackupStateParams{manual ? kUploadStateIgnored : kUploadStatePending,
                                              manual ? kUploadStatePending : kUploadStateIgnored});
  });
}

base::Result<> RepoSettings::SetDefault(const base::Context& ctx, std::string_view key,
                                        std::string_view value) {
  // Any existing value stays, whatever its text. A failed read looks like a missing value here, so
  // the write is tried and its error is the one that WriteDefaults logs.
  if (GetSetting(ctx, key)) return base::Ok();
  return SetSetting(ctx, key, value);
}

void RepoSettings::WriteDefaults() {
  const base::Context ctx = base::Context::Background();
  // Each default is written in a transaction of its own, so one failure does not hold back the
  // rest. The install date is computed at each call but stored only while the key has no value.
  const std::pair<std::string_view, std::string> defaults[] = {
      {setting::kBackupCamera, "true"},
      {setting::kBackupVideos, "true"},
      {setting::kGridGrouping, std::string(kGridGroupingMonth)},
      {setting::kGridColumnCount, std::to_string(kDefaultGridColumns)},
      {setting::kInstallDate, clock_.Now().Local().FormatRFC3339()},
  };
  for (const auto& [key, value] : defaults) {
    if (auto written = SetDefault(ctx, key, value); !written) {
      logger_.Error(written.error().Message());
    }
  }
}

bool RepoSettings::LacksSettingsTable() {
  static constexpr query::One<int64_t> kCountSettingsTables{
      "-- name: CountSettingsTables :one\n"
      "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'settings'\n"};
  auto lock = ReadLock();
  auto count = kCountSettingsTables(q_, base::Context::Background());
  // A failed count gives false, not true, so a library that can't answer is not taken for a new
  // one.
  return count && *count == 0;
}

void RepoSettings::MoveSecretRows() {
  const base::Context ctx = base::Context::Background();
  // This asks the query directly, since the member GetAllSettings filters out the very rows that
  // have to move.
  auto settings = q_.GetAllSettings(ctx);
  if (!settings) {
    logger_.Error(settings.error().Message());
    return;
  }
  for (const Setting& row : *settings) {
    if (!setting::IsSecret(row.key)) continue;
    // The row goes only once the store holds its value: a failed move keeps the row,
    // which reads still fall back to.
    auto moved = secrets_->Set(row.key, row.value);
    // If this delete fails, the value is in both places; ReadSetting then answers from the store,
    // and the next run tries the move again.
    if (moved) moved = q_.ClearSetting(ctx, row.key);
    if (!moved) logger_.Error(moved.error().Message());
  }
}

}  // namespace brendolax::db
