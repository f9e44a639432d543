// Effects of settings and flag changes that write each call into a CallLog as
// "effects <call>", for the tests of the settings, the flags and the layers above them.
#pragma once

#include <atomic>

#include "core/app/settings_effects.h"
#include "core/app/testing/recording_observers.h"

namespace brendolax::app::testing {

class RecordingEffects final : public SettingsEffects {
 public:
  explicit RecordingEffects(CallLog& log) : log_(log) {}

  // What ShouldUpload answers.
  std::atomic<bool> should_upload = true;

  void StartSync() override { log_.Add("effects", "StartSync"); }
  void StopSync() override { log_.Add("effects", "StopSync"); }
  void StopUploads() override { log_.Add("effects", "StopUploads"); }
  bool ShouldUpload() override { return should_upload.load(); }
  void TriggerGridReload() override { log_.Add("effects", "TriggerGridReload"); }
  void OnInternalError(const base::Error& error) override {
    log_.Add("effects", "OnInternalError " + error.Message());
  }
  void ApplyLoggingFeatureFlags() override { log_.Add("effects", "ApplyLoggingFeatureFlags"); }
  void StartSettingsPush() override { log_.Add("effects", "StartSettingsPush"); }

 private:
  CallLog& log_;
};

}  // namespace brendolax::app::testing
