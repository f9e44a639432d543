// What a change of a setting or a feature flag asks of the core besides storing the
// value: work to stop or start, the grid to reload, the logging flags to apply again, a
// push of the changed settings to start. The core implements it and links it to the
// settings and the flags once it is built; until then a change only stores its value.
//
// Every operation returns at once: the work it starts runs on threads the core owns.
#pragma once

#include "core/base/error.h"

namespace brendolax::app {

class SettingsEffects {
 public:
  virtual ~SettingsEffects() = default;

  virtual void StartSync() = 0;
  // Cancels the sync and upload runs without waiting for them.
  virtual void StopSync() = 0;
  virtual void StopUploads() = 0;
  // Whether uploads may run now: someone is logged in, and the connection is Wi-Fi, or
  // cellular with cellular backup on.
  virtual bool ShouldUpload() = 0;
  virtual void TriggerGridReload() = 0;
  virtual void OnInternalError(const base::Error& error) = 0;
  // The log file and level follow the flags "record_logs" and "debug_logs".
  virtual void ApplyLoggingFeatureFlags() = 0;
  // Sends the dirty settings when remote work is allowed.
  virtual void StartSettingsPush() = 0;
};

}  // namespace brendolax::app
