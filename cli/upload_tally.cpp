/*
 * Records upload outcomes by medium id under one mutex, then turns them into error lines and an
 * exit code. Success is final: it erases an earlier failure and blocks a later one, so no id
 * counts on both sides.
 */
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
  // A repeated failure replaces the message, so the last one is reported.
  if (!done_.contains(item->id)) failed_[item->id] = message;
}

int64_t UploadTally::Uploaded() const {
  std::lock_guard lock(mu_);
  return static_cast<int64_t>(done_.size());
}

bool UploadTally::WentUp(int64_t id) const {
  std::lock_guard lock(mu_);
  return done_.contains(id);
}

bool UploadTally::Failed(int64_t id) const {
  std::lock_guard lock(mu_);
  return failed_.contains(id);
}

std::vector<UploadTally::Failure> UploadTally::Failures() const {
  std::lock_guard lock(mu_);
  std::vector<Failure> failures;
  for (const auto& [id, message] : failed_) failures.push_back({id, message});
  return failures;
}

int ReportUploadFailures(App& app, const UploadTally& tally, std::string_view command,
                         int64_t also_failed) {
  // This is a copy, so the tally's lock is not held during the calls into app.
  const std::vector<UploadTally::Failure> failures = tally.Failures();
  for (const UploadTally::Failure& failure : failures) {
    std::string file = app.Core().GetMediaUrl(failure.id, "large");
    if (file.empty()) file = base::Sprintf("medium %d", failure.id);
    app.ErrorF("failed to upload %s: %s", file, failure.message);
  }
  // also_failed enters the totals but gets no line of its own: 2 failures here, 1 more there and 3
  // uploaded report 3 of the 6.
  const int64_t failed = static_cast<int64_t>(failures.size()) + also_failed;
  if (failed == 0) return kExitDone;
  const int64_t uploaded = tally.Uploaded();
  if (uploaded == 0) {
    app.ErrorF("%s failed: none of the %d media to upload went up", command, failed);
    return kExitFailed;
  }
  app.ErrorF("%s incomplete: %d of the %d media to upload did not go up", command, failed,
             failed + uploaded);
  return kExitIncomplete;
}

}  // namespace brendolax::cli
