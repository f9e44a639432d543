/*
 * Answers from the platform and passes the backup choice on twice, to the stored settings and to
 * the settings screen.
 */
#include "core/host/onboarding_delegate.h"

namespace brendolax::host {

std::string CoreOnboardingDelegate::GetGrantedMediaPermission() {
  auto* android = dynamic_cast<platform::AndroidPlatform*>(&core_.Sources().platform);
  if (!android) return "noAccess";
  base::Result<std::string> permission = android->GetMediaPermission();
  return permission ? *permission : "noAccess";
}

void CoreOnboardingDelegate::SetBackupMode(bool automatic) {
  // Stored as text: true becomes "all", false "manual".
  core_.Settings().SetBackupMode(automatic ? "all" : "manual");
  models_.settings->SetAutomaticBackup(automatic);
}

}  // namespace brendolax::host
