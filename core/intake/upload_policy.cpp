/*
 * Decides on uploads and remote sync by reading the login and the connection anew at each call, so
 * a change counts from the next decision on.
 */
#include "core/intake/upload_policy.h"

namespace brendolax::intake {

bool UploadPolicy::LoggedIn() { return repo_->IsLoggedIn(base::Context::Background()); }

std::string UploadPolicy::GetConnectionType() {
  logger_.Debug("GetConnectionType");
  return host_.GetConnectionType();
}

bool UploadPolicy::ShouldUpload() {
  if (!LoggedIn()) {
    logger_.Warn("should upload returns false because not logged in");
    return false;
  }
  const std::string connection = host_.GetConnectionType();
  if (connection == "wifi") {
    logger_.Debug("should upload returns true because wifi connection");
    return true;
  }
  // The switch is consulted on "cellular" alone; an unknown type such as "satellite" falls through
  // to the refusal.
  if (connection == "cellular" && switches_.IsBackupCellularEnabled()) {
    logger_.Debug(
        "should upload returns true because cellular connection and "
        "cellular backup enabled");
    return true;
  }
  logger_.Debug("not backing up due to connection state", "connection", connection);
  return false;
}

bool UploadPolicy::WouldUpload() {
  if (!ShouldUpload()) return false;
  auto stats = repo_->GetSyncStats(base::Context::Background());
  return stats && stats->not_uploaded > 0;
}

// Compares with "offline" alone, so "satellite" may sync although ShouldUpload refuses it.
bool UploadPolicy::ShouldSyncRemote() {
  return LoggedIn() && host_.GetConnectionType() != "offline";
}

}  // namespace brendolax::intake
