// The facade's small account, environment and information operations: the server, the
// account, the storage quota and the media counts; the language and the environment;
// the service's address and the links built on it; raw settings and the user's id.
//
// The raw settings accessors never reach the account's keys or the API key, and the
// environment cannot change through them while someone is logged in (it decides which
// host the stored key is sent to); a replacement address of the service must be https,
// or http on the loopback interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/app/components.h"
#include "core/app/operation_guard.h"
#include "core/app/session.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/facade/list_records.h"

namespace brendolax::facade {

struct AccountInfo {
  std::string email;
  std::string first_name;
  std::string last_name;
  std::string account_id;
  std::string support_token;
};

struct StorageInfo {
  double storage_used_percent = 0;  // a fraction: 0.25 for a quarter
  int64_t storage_available_bytes = 0;
  int64_t storage_used_bytes = 0;
  std::string storage_available_human;
  std::string storage_used_human;
};

struct ServerInfo {
  std::string url;
  std::string version;
  bool online = false;
};

class AccountArea {
 public:
  AccountArea(const app::Components& components, app::OperationGuard& guard, app::Session& session)
      : components_(components), guard_(guard), session_(session) {}

  // Always a record: offline, the version is "offline (<error>)".
  ServerInfo GetServerInfo(const base::Context& ctx);
  // None while nobody is logged in (logged at WARN "accountInfo") or without a stored
  // account. Runs the invalidation step before its guard.
  std::optional<AccountInfo> GetAccountInfo();
  std::optional<StorageInfo> GetStorageInfo();
  std::optional<MediaInfo> GetMediaInfo();
  static VersionInfo GetVersionInfo();

  base::Result<> SetLanguage(std::string_view locale);
  // Empty when none is stored.
  std::string GetLanguage();
  // Also points the crash reports at the new environment's service.
  base::Result<> SetEnvironment(std::string_view name);
  // "PROD" when none is stored.
  std::string GetEnvironment();
  // Replaces the service's base address for the requests that start afterwards.
  base::Result<> OverrideApiEndpoint(std::string_view address);
  std::string GetRegisterLink() const { return components_.base_url() + "/register"; }
  std::string GetForgotPasswordLink() const { return components_.base_url() + "/recovery"; }

  // Any key but the secret ones; empty for an absent setting.
  std::string GetSetting(std::string_view key);
  base::Result<> SetSetting(std::string_view key, std::string_view value);
  // Empty while nobody is logged in.
  std::string GetUserId();

 private:
  const app::Components& components_;
  app::OperationGuard& guard_;
  app::Session& session_;
};

// An address a replaced endpoint may have: https anywhere, http only on the loopback.
base::Result<> CheckServiceAddress(std::string_view address);

}  // namespace brendolax::facade
