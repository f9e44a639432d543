/*
 * Holds the parts of Components that need more than a plain accessor: the web service obtained
 * from the container on first use, the connection type, and the logging flags read from the repo.
 * The first two each have a mutex of their own.
 */
#include "core/app/components.h"

#include "core/app/container.h"
#include "core/logging/log_file.h"

namespace brendolax::app {

webservice::MediaWebService& Components::web_service() const {
  std::lock_guard lock(web_service_mu_);
  // The lock is held while the service is made, so callers arriving together wait and share one
  // instance.
  if (!web_service_) web_service_ = container_->web_service.Get();
  return *web_service_;
}

std::string Components::last_connection_type() const {
  std::lock_guard lock(connection_mu_);
  return last_connection_type_;
}

void Components::set_last_connection_type(std::string type) {
  std::lock_guard lock(connection_mu_);
  last_connection_type_ = std::move(type);
}

void Components::ApplyLoggingFeatureFlags() {
  const auto enabled = [this](std::string_view flag) {
    return repo_->IsFeatureEnabled(base::Context::Background(), flag);
  };
  const bool record_logs = enabled("record_logs");
  logging::SetLoggerFileLoggingEnabled(logger_, record_logs);
  // The level is only ever raised to debug here; clearing both flags does not lower it again.
  if (record_logs || enabled("debug_logs")) {
    leveler_->SetLevel(base::kLevelDebug);
    logger_.Debug("debug logs enabled due to feature flag", "recordLogs", record_logs);
  }
}

}  // namespace brendolax::app
