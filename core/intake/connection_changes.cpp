/*
 * Takes each reported connection type, drops repeats, and otherwise stops or starts the sync and
 * upload runs before telling the screens. The new type is stored under the lock, which is released
 * before the rules run.
 */
#include "core/intake/connection_changes.h"

#include "core/base/stop.h"

namespace brendolax::intake {

void ConnectionChanges::SetConnectionType(const std::string& type) {
  if (type != "wifi" && type != "cellular" && type != "offline") {
    base::StopProgram("invalid connection type: " + type);
  }
  logger_.Info("SetConnectionType", "connection", type);
  const std::optional<std::string> previous = Replace(type);
  if (!previous) {
    logger_.Debug("ignoring set connection type because it is not a change", "connection", type);
    return;
  }
  // Logged out, the runs are left alone, but the type is stored and the screens still learn of it.
  if (repo_->IsLoggedIn(base::Context::Background())) ApplyRules(*previous, type);
  if (auto settings = screens_.settings()) settings->SetConnectionType(type);
  if (auto sync = screens_.sync()) sync->SetConnectionType(type);
}

std::string ConnectionChanges::LastConnectionType() const {
  std::lock_guard lock(mu_);
  return last_;
}

std::optional<std::string> ConnectionChanges::Replace(const std::string& type) {
  std::lock_guard lock(mu_);
  if (type == last_) return std::nullopt;
  std::string previous = std::exchange(last_, type);
  // Called under the lock, so the types are remembered in the order in which they changed.
  if (remember_) remember_(type);
  return previous;
}

void ConnectionChanges::ApplyRules(const std::string& previous, const std::string& type) {
  if (runs_.SyncRunning() && !policy_.ShouldSyncRemote()) {
    logger_.Info("should no longer sync, cancelling");
    runs_.CancelSync();
  }
  if (runs_.UploadRunning() && !policy_.ShouldUpload()) {
    logger_.Info("should no longer upload, cancelling");
    runs_.CancelUploads();
  }
  // "offline" to "wifi" can start the runs; "wifi" to "cellular" can only cancel them.
  if (previous == "offline" && type != "offline" && policy_.WouldUpload()) {
    logger_.Info("connection became available, starting uploads");
    // Started before the change returns, so that whoever waits for the sync next waits for
    // this run rather than finding none yet.
    runs_.StartSync();
    // The wait for the sync happens on a thread of its own, so the caller is not held up. The
    // thread captures the runs and not this object, so the runs must outlive it.
    runs_.Go([&runs = runs_] {
      runs.WaitForSync();
      runs.StartUploads();
    });
  }
}

}  // namespace brendolax::intake
