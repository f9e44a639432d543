// The push of the settings that the service also keeps: the map switch ("showGpsMap")
// and the flags "face_sync" ("faceSync") and "face_recognition" ("faceRecognition").
// Every dirty setting is read, the three are sent in one request, and each row read is
// marked clean only while it still holds the value read, in one transaction: a value
// changed while the request was under way stays marked and goes with the next push.
// Pushes run one at a time, so an older value never overtakes a newer one.
//
// The sync's remote pass calls Push, a flag change StartPushIfOnline.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "core/api/api_client.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/crash/crash_handler.h"
#include "core/db/repo/repo.h"
#include "core/utils/run/task_group.h"

namespace brendolax::app {

struct SettingsPushHooks {
  // Whether remote work is allowed now: an account is stored and the device is online.
  std::function<bool()> remote_allowed;
  // A background push failed (the core shows it as the sync's last error).
  std::function<void(const base::Error&)> on_sync_error;
};

class SettingsPush {
 public:
  // Background pushes run in `tasks`, whose owner joins them; the crash handler and the
  // group must outlive the push, and the group must be closed before the push goes.
  SettingsPush(std::shared_ptr<db::Repo> repo, std::shared_ptr<api::ApiClient> client,
               crash::CrashHandler& crash_handler, utils::TaskGroup& tasks, base::Logger logger,
               SettingsPushHooks hooks);

  // One push. The request goes out even with nothing dirty (an empty "featureFlags").
  base::Result<> Push(const base::Context& ctx);
  // A push when remote work is allowed, else a DEBUG line; failures are handed to the
  // hook and logged, unless `ctx` has ended (a cancellation is no failure). A program
  // stop inside is reported to the crash handler.
  void PushIfOnline(const base::Context& ctx);
  // PushIfOnline on a thread of the task group; returns at once, and does nothing once
  // the group is closed.
  void StartPushIfOnline();

 private:
  std::shared_ptr<db::Repo> repo_;
  std::shared_ptr<api::ApiClient> client_;
  crash::CrashHandler& crash_handler_;
  utils::TaskGroup& tasks_;
  base::Logger logger_;
  SettingsPushHooks hooks_;
  std::mutex push_mu_;  // one push at a time
};

}  // namespace brendolax::app
