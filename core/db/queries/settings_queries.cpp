/*
 * Runs the settings statements, each kept as a constexpr descriptor that joins the SQL text with
 * the types of its result row and parameters. A method adds no logic: it calls its descriptor with
 * Runner(), the context and its argument, and returns the descriptor's result, errors included.
 * The ? marks are filled by position, from the single key or from the parameter struct's Fields(),
 * so reordering them in the SQL needs the same change in Fields().
 */
#include "core/db/queries/settings_queries.h"

namespace brendolax::db {

namespace {

using std::string;
using Ctx = base::Context;

constexpr query::One<string, string> kGetSetting{
    "-- name: GetSetting :one\n"
    "SELECT value FROM settings WHERE key = ?\n"};
constexpr query::Many<Setting> kGetAllSettings{
    "-- name: GetAllSettings :many\n"
    "\n"
    "SELECT \"key\", value, dirty FROM settings\n"};
constexpr query::Many<Setting> kGetDirtySettings{
    "-- name: GetDirtySettings :many\n"
    "SELECT \"key\", value, dirty FROM settings WHERE dirty = true\n"};
// Leaves out dirty, so the row gets the table's default, which the tests read back as false.
// Without an ON CONFLICT clause an existing key makes the insert fail instead of replacing the
// value.
constexpr query::Exec<SettingValueParams> kSetSetting{
    "-- name: SetSetting :exec\n"
    "INSERT INTO settings (key, value) VALUES (?,?)\n"};
constexpr query::Exec<SettingValueParams> kSetSettingToSync{
    "-- name: SetSettingToSync :exec\n"
    "INSERT INTO settings (key, value, dirty) VALUES (?,?, true)\n"};
// In the condition, dirty and value are the stored row's; excluded.value is the
// service's.
constexpr query::Exec<SettingValueParams> kSetOrUpdateRemoteSetting{
    "-- name: SetOrUpdateRemoteSetting :exec\n"
    "INSERT INTO settings(key, value, dirty) VALUES (?,?,false) ON CONFLICT DO UPDATE SET"
    " value = excluded.value, dirty = false WHERE dirty = false OR value = excluded.value\n"};
// The flag is bound first and the key second, the order in which SetSettinDirtyParams::Fields()
// ties them.
constexpr query::Exec<SetSettinDirtyParams> kSetSettinDirty{
    "-- name: SetSettinDirty :exec\n"
    "UPDATE settings SET dirty = ? WHERE key = ?\n"};
constexpr query::Exec<string> kClearSetting{
    "-- name: ClearSetting :exec\n"
    "DELETE FROM settings WHERE key = ?\n"};
constexpr query::Exec<> kClearAllSettings{
    "-- name: ClearAllSettings :exec\n"
    "DELETE FROM settings\n"};

}  // namespace

base::Result<string> SettingsQueries::GetSetting(const Ctx& ctx, const string& key) const {
  return kGetSetting(Runner(), ctx, key);
}
base::Result<std::vector<Setting>> SettingsQueries::GetAllSettings(const Ctx& ctx) const {
  return kGetAllSettings(Runner(), ctx);
}
base::Result<std::vector<Setting>> SettingsQueries::GetDirtySettings(const Ctx& ctx) const {
  return kGetDirtySettings(Runner(), ctx);
}
base::Result<> SettingsQueries::SetSetting(const Ctx& ctx, const SetSettingParams& arg) const {
  return kSetSetting(Runner(), ctx, arg);
}
base::Result<> SettingsQueries::SetSettingToSync(const Ctx& ctx,
                                                 const SetSettingToSyncParams& arg) const {
  return kSetSettingToSync(Runner(), ctx, arg);
}
// A marked "off" met by the service's "on" fails both halves of the WHERE: the row stays as it is
// and the call still succeeds.
base::Result<> SettingsQueries::SetOrUpdateRemoteSetting(
    const Ctx& ctx, const SetOrUpdateRemoteSettingParams& arg) const {
  return kSetOrUpdateRemoteSetting(Runner(), ctx, arg);
}
base::Result<> SettingsQueries::SetSettinDirty(const Ctx& ctx,
                                               const SetSettinDirtyParams& arg) const {
  return kSetSettinDirty(Runner(), ctx, arg);
}
base::Result<> SettingsQueries::ClearSetting(const Ctx& ctx, const string& key) const {
  return kClearSetting(Runner(), ctx, key);
}
base::Result<> SettingsQueries::ClearAllSettings(const Ctx& ctx) const {
  return kClearAllSettings(Runner(), ctx);
}

}  // namespace brendolax::db
