#include "cli/upload_tally.h"

#include "cli/app.h"

namespace brendolax::cli {

void UploadTally::MediaDone(const facade::SharedMediaItem& item) {
  std::lock_guard lock(mu_);
  done_.insert(item->id);
  failed_.erase(item->id);
}

void UploadTally::MediaFailed(const facade::SharedMediaItem& item, const std::string& message) {
  std::lock_guard lock(mu_);
  if (!done_.contains(item->id)) failed_[item->id] = message;
}

int64_t UploadTally::Uploaded() const {
  std::lock_guard lock(mu_);
  return static_cast<int64_t>(done_.size());
}

std::vector<UploadTally::Failure> UploadTally::Failures() const {
  std::lock_guard lock(mu_);
  std::vector<Failure> failures;
  for (const auto& [id, message] : failed_) failures.push_back({id, message});
  return failures;
}

bool ReportUploadFailures(App& app, const UploadTally& tally, std::string_view command) {
  const std::vector<UploadTally::Failure> failures = tally.Failures();
  for (const UploadTally::Failure& failure : failures) {
    std::string file = app.Core().GetMediaUrl(failure.id, "large");
    if (file.empty()) file = base::Sprintf("medium %d", failure.id);
    app.ErrorF("failed to upload %s: %s", file, failure.message);
  }
  if (failures.empty() || tally.Uploaded() > 0) return false;
  app.ErrorF("%s failed: none of the %d media to upload went up", command,
             static_cast<int64_t>(failures.size()));
  return true;
}

}  // namespace brendolax::cli
