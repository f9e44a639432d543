// What the facade tells about itself: the log file read back and cleared, lines added
// by the shell, the diagnostic key/value dump, and the registration of the facade's own
// grid and desktop-sync observers with the hub.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/components.h"
#include "core/app/observers.h"
#include "core/app/operation_guard.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/facade/account_area.h"
#include "core/facade/list_records.h"
#include "core/facade/log_list.h"

namespace brendolax::facade {

class DiagnosticsArea {
 public:
  // `account` gives the environment the dump shows; both must outlive the area.
  DiagnosticsArea(const app::Components& components, app::OperationGuard& guard,
                  AccountArea& account)
      : components_(components), guard_(guard), account_(account) {}

  // The log lines at or above `min_level`, newest first; no file is an empty list.
  base::Result<LogList> GetLogs(base::Level min_level);
  // Closes and deletes the log file; while file logging stays on, the next line starts
  // a new one.
  base::Result<> ClearLogs();
  void InsertLog(base::Level level, std::string_view message);

  // The stored settings (never the account's keys), then "connectionType", "env",
  // "cacheDir", "dataDir", "platformName", "platformVersion", "deviceID", "workerCount",
  // "utcOffsetMinutes", then "dir: sync" and one "dir: <path>" per watched folder.
  std::vector<KeyValue> CoreStateListe();
  KeyValueList CoreState() { return KeyValueList(CoreStateListe()); }

  // Always succeed.
  base::Result<> RegisterDesktopSyncObserver(std::shared_ptr<app::DesktopSyncObserver> observer);
  base::Result<> UnregisterDesktopSyncObserver(const app::DesktopSyncObserver& observer);
  base::Result<> RegisterGridObserver(std::shared_ptr<app::GridObserver> observer);
  base::Result<> UnregisterGridObserver(const app::GridObserver& observer);

 private:
  std::string LogPath() const;

  const app::Components& components_;
  app::OperationGuard& guard_;
  AccountArea& account_;
};

}  // namespace brendolax::facade
