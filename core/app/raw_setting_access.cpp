/*
 * Decides which settings may be reached by raw key: secret ones neither read nor written, the
 * environment not written during a login.
 */
#include "core/app/raw_setting_access.h"

#include "core/account/account_service.h"
#include "core/base/format.h"
#include "core/db/repo/setting_keys.h"

namespace brendolax::app {

bool MayReadRawSetting(std::string_view key) { return !db::setting::IsSecret(key); }

base::Result<> CheckRawSettingWrite(db::Repo& repo, std::string_view key) {
  if (db::setting::IsSecret(key)) return base::Errorf("setting %q cannot be written here", key);
  // The key is compared first, so other settings cost no login lookup.
  if (key == account::kEnvironmentSetting && repo.IsLoggedIn(base::Context::Background())) {
    return base::Errorf("setting %q cannot change while logged in", key);
  }
  return base::Ok();
}

}  // namespace brendolax::app
