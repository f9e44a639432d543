/*
 * Reads and clears the log under the core's cache folder, and gathers stored settings, host facts
 * and watched folders into one flat key/value list. The log calls hand failures back as a Result,
 * while the dump logs a failed database query and returns the rows it has. The observer calls
 * share one shape: inside guard_ they log the observer's identifier, then pass the observer to the
 * hub.
 */
#include "core/facade/diagnostics_area.h"

#include <filesystem>
#include <utility>

#include "core/logging/log_file.h"
#include "core/logging/log_view.h"

namespace brendolax::facade {

std::string DiagnosticsArea::LogPath() const {
  return (std::filesystem::path(components_.cache_dir()) / "log.txt").string();
}

base::Result<LogList> DiagnosticsArea::GetLogs(base::Level min_level) {
  return LogList(BX_TRY(logging::LogView::Open(LogPath(), min_level)));
}

base::Result<> DiagnosticsArea::ClearLogs() {
  // The logger closes the file before it is deleted; a failed close returns here and leaves the
  // log files in place.
  BX_TRY(logging::CloseLoggerLogFile(components_.logger()));
  return logging::ClearLogFiles(LogPath());
}

void DiagnosticsArea::InsertLog(base::Level level, std::string_view message) {
  components_.logger().Log(level, message);
}

std::vector<KeyValue> DiagnosticsArea::CoreStateListe() {
  const base::Context ctx = base::Context::Background();
  std::vector<KeyValue> list;
  // A failed read costs only the stored settings: the rows below are still added, and the list
  // then starts at connectionType.
  if (auto settings = components_.repo()->GetAllSettings(ctx); settings) {
    for (const db::Setting& s : *settings) list.push_back({s.key, s.value});
  } else {
    components_.logger().Warn("error getting keyValues", "error", settings.error());
  }
  platform::Platform& host = *components_.timed_host();
  // A failed host call becomes an empty value, so its row stays in the list.
  const auto text = [](const base::Result<std::string>& r) { return r.value_or(""); };
  const auto offset = host.GetCurrenUTCOffsetMinutes();
  list.push_back({"connectionType", host.GetConnectionType()});
  list.push_back({"env", account_.GetEnvironment()});
  list.push_back({"cacheDir", components_.cache_dir()});
  list.push_back({"dataDir", components_.data_dir()});
  list.push_back({"platformName", text(host.Name())});
  list.push_back({"platformVersion", text(host.Version())});
  list.push_back({"deviceID", text(host.DeviceID())});
  list.push_back({"workerCount", std::to_string(components_.worker_count())});
  // An offset of 0 shows as "0"; the empty string means that the host gave none.
  list.push_back({"utcOffsetMinutes", offset ? std::to_string(*offset) : ""});

  auto folders = components_.repo()->GetSyncDirectories(ctx);
  // Without the folders the list ends at utcOffsetMinutes. A missing "dir: sync" row thus marks a
  // failed query, while that row standing last means no folders are watched.
  if (!folders) {
    components_.logger().Warn("error getting sync directories", "error", folders.error());
    return list;
  }
  list.push_back({"dir: sync", "true"});
  for (const db::SyncFolder& folder : *folders) {
    list.push_back({"dir: " + folder.directory, folder.enabled ? "true" : "false"});
  }
  return list;
}

base::Result<> DiagnosticsArea::RegisterDesktopSyncObserver(
    std::shared_ptr<app::DesktopSyncObserver> observer) {
  guard_.Guarded([&] {
    // The identifier is read before the move below, because observer must not be used once it is
    // handed over.
    components_.logger().Debug("called RegisterDesktopSyncObserver", "identifier",
                               observer->Identifier());
    components_.hub().RegisterDesktopSyncObserver(std::move(observer));
  });
  return base::Ok();
}

base::Result<> DiagnosticsArea::UnregisterDesktopSyncObserver(
    const app::DesktopSyncObserver& observer) {
  guard_.Guarded([&] {
    components_.logger().Debug("called UnregisterDesktopSyncObserver", "identifier",
                               observer.Identifier());
    components_.hub().UnregisterDesktopSyncObserver(observer);
  });
  return base::Ok();
}

base::Result<> DiagnosticsArea::RegisterGridObserver(std::shared_ptr<app::GridObserver> observer) {
  guard_.Guarded([&] {
    components_.logger().Debug("called RegisterGridObserver", "identifier", observer->Identifier());
    components_.hub().RegisterGridObserver(std::move(observer));
  });
  return base::Ok();
}

base::Result<> DiagnosticsArea::UnregisterGridObserver(const app::GridObserver& observer) {
  guard_.Guarded([&] {
    components_.logger().Debug("called UnregisterGridObserver", "identifier",
                               observer.Identifier());
    components_.hub().UnregisterGridObserver(observer);
  });
  return base::Ok();
}

}  // namespace brendolax::facade
