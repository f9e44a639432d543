// The host's report of a connection change. Runs that may no longer go on are
// cancelled, a connection that comes back starts a sync followed by uploads
// when media wait, and the sync line and the settings screen learn the new
// type. The decisions follow what the platform answers now, not the value
// reported; the last value serves only to see a change and a return.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/intake/background_runs.h"
#include "core/intake/sync_screens.h"
#include "core/intake/upload_policy.h"

namespace brendolax::intake {

class ConnectionChanges {
 public:
  // Told each accepted change, under the same lock that orders the changes.
  using Remember = std::function<void(const std::string&)>;

  // Every argument must outlive the changes.
  ConnectionChanges(UploadPolicy& policy, BackgroundRuns& runs, const SyncScreens& screens,
                    std::shared_ptr<db::Repo> repo, base::Logger logger, Remember remember = {})
      : policy_(policy),
        runs_(runs),
        screens_(screens),
        repo_(std::move(repo)),
        logger_(std::move(logger)),
        remember_(std::move(remember)) {}

  // "wifi", "cellular" or "offline"; any other value stops the program with
  // "invalid connection type: " and the value, and nothing changes. The sync
  // and uploads after a return run on a thread of their own.
  void SetConnectionType(const std::string& type);
  // "offline" until the first change.
  std::string LastConnectionType() const;

 private:
  // The previous value, or none when `type` is no change.
  std::optional<std::string> Replace(const std::string& type);
  void ApplyRules(const std::string& previous, const std::string& type);

  UploadPolicy& policy_;
  BackgroundRuns& runs_;
  const SyncScreens& screens_;
  std::shared_ptr<db::Repo> repo_;
  base::Logger logger_;
  Remember remember_;
  mutable std::mutex mu_;
  std::string last_ = "offline";
};

}  // namespace brendolax::intake
