/*
 * Sends changed settings to the service as feature flags and then clears their dirty marks.
 * StartPushIfOnline queues the work on the task group, PushIfOnline checks that remote work is
 * allowed and reports failures, and Push reads, sends and marks the rows. The marks are cleared
 * only after the request succeeded, so a failed change is sent again by the next push.
 */
#include "core/app/settings_push.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/format.h"
#include "core/db/repo/setting_keys.h"

namespace brendolax::app {
namespace {

// The settings the service keeps, by the names it knows them by.
const std::map<std::string, std::string_view>& ServiceNames() {
  // Two keys come from FeatureKey at run time, so the map is built on the first call and then
  // kept. A setting without an entry here is never sent.
  static const std::map<std::string, std::string_view> names = {
      {std::string(db::setting::kShowMap), "showGpsMap"},
      {db::setting::FeatureKey(db::setting::kFaceSyncFlag), "faceSync"},
      {db::setting::FeatureKey(db::setting::kFaceRecognitionFlag), "faceRecognition"},
  };
  return names;
}

std::string DescribeRows(const std::vector<db::Setting>& rows) {
  std::string text = "[";
  for (const db::Setting& row : rows) {
    // A length above 1 means a row is already written: two rows give "[a=1 b=2]", none gives "[]".
    if (text.size() > 1) text += ' ';
    text += row.key + "=" + row.value;
  }
  return text + "]";
}

}  // namespace

SettingsPush::SettingsPush(std::shared_ptr<db::Repo> repo, std::shared_ptr<api::ApiClient> client,
                           crash::CrashHandler& crash_handler, utils::TaskGroup& tasks,
                           base::Logger logger, SettingsPushHooks hooks)
    : repo_(std::move(repo)),
      client_(std::move(client)),
      crash_handler_(crash_handler),
      tasks_(tasks),
      logger_(std::move(logger)),
      hooks_(std::move(hooks)) {}

base::Result<> SettingsPush::Push(const base::Context& ctx) {
  // Held for the whole push, so two callers cannot read and send the same dirty rows side by side.
  std::lock_guard lock(push_mu_);
  auto rows = repo_->GetDirtySettings(ctx);
  if (!rows) return base::Errorf("failed to get dirty settings: %w", rows.error());
  logger_.Debug("Syncing settings", "settings", DescribeRows(*rows));

  api::ChangeFeatureSettingsRequest request;
  for (const db::Setting& row : *rows) {
    auto name = ServiceNames().find(row.key);
    if (name != ServiceNames().end()) {
      // Only the exact text "true" is sent as on; any other value goes out as off.
      request.feature_flags[std::string(name->second)] = row.value == "true";
    }
  }
  // Called even when no row had a service name, so the request may carry no flags.
  if (auto sent = client_->UpdateSettings(ctx, request); !sent) {
    return base::Errorf("failed to update settings: %w", sent.error());
  }
  // The other dirty keys are not the service's: marked clean all the same.
  if (auto marked = repo_->MarkSettingsClean(ctx, *rows); !marked) {
    return base::Errorf("failed to set settings clean: %w", marked.error());
  }
  return base::Ok();
}

void SettingsPush::PushIfOnline(const base::Context& ctx) {
  crash_handler_.Protect([&] {
    // A missing hook counts as not allowed, so nothing is sent until one is supplied.
    if (!hooks_.remote_allowed || !hooks_.remote_allowed()) {
      logger_.Debug("skipping settings sync because device is offline");
      return;
    }
    if (auto pushed = Push(ctx); !pushed) {
      // Cancelled, by close among others: no failure, the change stays dirty and goes
      // with the next push.
      if (ctx.Done()) {
        logger_.Debug("settings sync cancelled", "err", pushed.error());
        return;
      }
      if (hooks_.on_sync_error) hooks_.on_sync_error(pushed.error());
      logger_.Error("failed to sync settings", "err", pushed.error());
    }
  });
}

void SettingsPush::StartPushIfOnline() {
  // The task keeps a bare pointer to this object, which must therefore live until the group has
  // finished the task.
  tasks_.Go([this](const base::Context& ctx) { PushIfOnline(ctx); });
}

}  // namespace brendolax::app
