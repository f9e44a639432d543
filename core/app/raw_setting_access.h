// Which settings the raw key/value accessors that shells reach may read and write: never
// the account's keys or the API key, and not the environment while someone is logged in
// (it decides which host the stored key is sent to).
#pragma once

#include <string_view>

#include "core/base/error.h"
#include "core/db/repo/repo.h"

namespace brendolax::app {

bool MayReadRawSetting(std::string_view key);
base::Result<> CheckRawSettingWrite(db::Repo& repo, std::string_view key);

}  // namespace brendolax::app
