// Whether the system may talk to the service and whether it may upload, from
// the login and the host's connection ("wifi", "cellular" or "offline"), asked
// afresh at each decision. The backup mode plays no part: it decides what is
// queued at all.
#pragma once

#include <memory>
#include <string>

#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/intake/backup_switches.h"
#include "core/platform/platform.h"

namespace brendolax::intake {

class UploadPolicy {
 public:
  // Every argument must outlive the policy.
  UploadPolicy(std::shared_ptr<db::Repo> repo, platform::Platform& host, BackupSwitches& switches,
               base::Logger logger)
      : repo_(std::move(repo)), host_(host), switches_(switches), logger_(std::move(logger)) {}

  std::string GetConnectionType();
  // Logged in, on "wifi", or on "cellular" with backup over cellular on.
  bool ShouldUpload();
  // ShouldUpload, and at least one medium waiting; false when the counts cannot
  // be read.
  bool WouldUpload();
  // Logged in and not "offline"; an answer outside the three types counts as
  // online.
  bool ShouldSyncRemote();

 private:
  bool LoggedIn();

  std::shared_ptr<db::Repo> repo_;
  platform::Platform& host_;
  BackupSwitches& switches_;
  base::Logger logger_;
};

}  // namespace brendolax::intake
