// A SettingsDelegate for tests that records each call. Its answers are set before the
// view model runs; `hold_first` keeps the first forward waiting until the test releases
// it, so that a test can act while the core is busy with a change.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/viewmodels/screens/settings_delegate.h"
#include "core/viewmodels/screens/testing/call_log.h"

namespace brendolax::screens::testing {

class FakeSettingsDelegate : public SettingsDelegate {
 public:
  void AutomaticBackupChanged(bool automatic) override {
    Forward("AutomaticBackupChanged(" + Flag(automatic) + ")");
  }
  void CellularBackupChanged(bool allowed) override {
    log.Add("CellularBackupChanged(" + Flag(allowed) + ")");
  }
  base::Result<> FolderChanged(const std::string& path, bool enabled) override {
    log.Add("FolderChanged(" + path + "," + Flag(enabled) + ")");
    return folder_answer;
  }
  std::optional<InviteCodeData> GetInviteCode() override {
    log.Add("GetInviteCode");
    std::lock_guard lock(mu_);
    return invite;
  }
  std::string GetInviteQRCode(const std::string& url) override {
    log.Add("GetInviteQRCode(" + url + ")");
    if (while_drawing_qr_code) while_drawing_qr_code();
    return qr_code;
  }
  void LogoutRequested() override { Forward("LogoutRequested"); }
  void NotificationTimeChanged(const std::string& time) override {
    Forward("NotificationTimeChanged(" + time + ")");
  }
  void SettingChanged(const std::string& id, bool value) override {
    Forward("SettingChanged(" + id + "," + Flag(value) + ")");
  }
  void SyncOnboardingDoneChanged(bool done) override {
    Forward("SyncOnboardingDoneChanged(" + Flag(done) + ")");
  }

  void SetInvite(std::optional<InviteCodeData> data) {
    std::lock_guard lock(mu_);
    invite = std::move(data);
  }
  void WaitUntilHeld() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return held_; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

  CallLog log;
  base::Result<> folder_answer;
  std::string qr_code;
  // Runs inside GetInviteQRCode, as if the screen changed while the image is drawn.
  std::function<void()> while_drawing_qr_code;
  bool hold_first = false;

 private:
  static std::string Flag(bool b) { return b ? "true" : "false"; }
  void Forward(std::string call) {
    std::unique_lock lock(mu_);
    if (hold_first && !held_) {
      held_ = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_; });
    }
    lock.unlock();
    log.Add(std::move(call));
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<InviteCodeData> invite;
  bool held_ = false;
  bool released_ = false;
};

}  // namespace brendolax::screens::testing
