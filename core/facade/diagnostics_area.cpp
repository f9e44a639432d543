#include "core/facade/diagnostics_area.h"

#include <filesystem>
#include <utility>

#include "core/logging/log_file.h"
#include "core/logging/log_view.h"

namespace brendolax::facade {

std::string DiagnosticsArea::LogPath() const {
  return (std::filesystem::path(core_.cache_dir()) / "log.txt").string();
}

base::Result<LogList> DiagnosticsArea::GetLogs(base::Level min_level) {
  return LogList(BX_TRY(logging::LogView::Open(LogPath(), min_level)));
}

base::Result<> DiagnosticsArea::ClearLogs() {
  BX_TRY(logging::CloseLoggerLogFile(core_.logger()));
  return logging::ClearLogFiles(LogPath());
}

void DiagnosticsArea::InsertLog(base::Level level, std::string_view message) {
  core_.logger().Log(level, message);
}

std::vector<KeyValue> DiagnosticsArea::CoreStateListe() {
  const base::Context ctx = base::Context::Background();
  std::vector<KeyValue> list;
  if (auto settings = core_.repo()->GetAllSettings(ctx); settings) {
    for (const db::Setting& s : *settings) list.push_back({s.key, s.value});
  } else {
    core_.logger().Warn("error getting keyValues", "error", settings.error());
  }
  platform::Platform& host = *core_.timed_host();
  const auto text = [](const base::Result<std::string>& r) { return r.value_or(""); };
  const auto offset = host.GetCurrenUTCOffsetMinutes();
  list.push_back({"connectionType", host.GetConnectionType()});
  list.push_back({"env", account_.GetEnvironment()});
  list.push_back({"cacheDir", core_.cache_dir()});
  list.push_back({"dataDir", core_.data_dir()});
  list.push_back({"platformName", text(host.Name())});
  list.push_back({"platformVersion", text(host.Version())});
  list.push_back({"deviceID", text(host.DeviceID())});
  list.push_back({"workerCount", std::to_string(core_.worker_count())});
  list.push_back({"utcOffsetMinutes", offset ? std::to_string(*offset) : ""});

  auto folders = core_.repo()->GetSyncDirectories(ctx);
  if (!folders) {
    core_.logger().Warn("error getting sync directories", "error", folders.error());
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
  core_.Guarded([&] {
    core_.logger().Debug("called RegisterDesktopSyncObserver", "identifier",
                         observer->Identifier());
    core_.hub().RegisterDesktopSyncObserver(std::move(observer));
  });
  return base::Ok();
}

base::Result<> DiagnosticsArea::UnregisterDesktopSyncObserver(
    const app::DesktopSyncObserver& observer) {
  core_.Guarded([&] {
    core_.logger().Debug("called UnregisterDesktopSyncObserver", "identifier",
                         observer.Identifier());
    core_.hub().UnregisterDesktopSyncObserver(observer);
  });
  return base::Ok();
}

base::Result<> DiagnosticsArea::RegisterGridObserver(std::shared_ptr<app::GridObserver> observer) {
  core_.Guarded([&] {
    core_.logger().Debug("called RegisterGridObserver", "identifier", observer->Identifier());
    core_.hub().RegisterGridObserver(std::move(observer));
  });
  return base::Ok();
}

base::Result<> DiagnosticsArea::UnregisterGridObserver(const app::GridObserver& observer) {
  core_.Guarded([&] {
    core_.logger().Debug("called UnregisterGridObserver", "identifier", observer.Identifier());
    core_.hub().UnregisterGridObserver(observer);
  });
  return base::Ok();
}

}  // namespace brendolax::facade
