// The statements on settings: one text value per key, with a flag marking a value
// changed here that the service has not yet accepted.
//
// The flag's protocol: a local change is written clean (ClearSetting, then SetSetting,
// in one transaction) and then marked with SetSettinDirty true; the settings sync sends
// GetDirtySettings and unmarks what the service accepted; a value the service reports
// comes in through SetOrUpdateRemoteSetting, which never overwrites a marked value that
// differs from it.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/records.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

struct SettingValueParams {
  std::string key;
  std::string value;

  auto Fields() const { return std::tie(key, value); }
};
using SetSettingParams = SettingValueParams;
using SetSettingToSyncParams = SettingValueParams;
using SetOrUpdateRemoteSettingParams = SettingValueParams;

struct SetSettinDirtyParams {
  bool dirty = false;
  std::string key;

  auto Fields() const { return std::tie(dirty, key); }
};

class SettingsQueries : protected virtual QueryArea {
 public:
  // The value; ErrNoRows() for a key without row.
  base::Result<std::string> GetSetting(const base::Context& ctx, const std::string& key) const;
  base::Result<std::vector<Setting>> GetAllSettings(const base::Context& ctx) const;
  base::Result<std::vector<Setting>> GetDirtySettings(const base::Context& ctx) const;
  // The inserts fail with the uniqueness error when the key exists: SetSetting stores
  // the value clean, SetSettingToSync marked.
  base::Result<> SetSetting(const base::Context& ctx, const SetSettingParams& arg) const;
  base::Result<> SetSettingToSync(const base::Context& ctx,
                                  const SetSettingToSyncParams& arg) const;
  // The service's value, stored clean, unless the stored value is marked and differs
  // from it: that one stays, still marked, for the next sync to send. A marked value
  // equal to the service's is unmarked.
  base::Result<> SetOrUpdateRemoteSetting(const base::Context& ctx,
                                          const SetOrUpdateRemoteSettingParams& arg) const;
  // Sets the flag of an existing key; creates no row.
  base::Result<> SetSettinDirty(const base::Context& ctx, const SetSettinDirtyParams& arg) const;
  base::Result<> ClearSetting(const base::Context& ctx, const std::string& key) const;
  base::Result<> ClearAllSettings(const base::Context& ctx) const;
};

}  // namespace brendolax::db
