/*
 * Stands in for the thumbnail service with scripted answers, and can hold face requests until
 * their context ends. One mutex guards the recorded requests, paths and switches, so a test may
 * drive it from another thread: call HoldFaces, start the work, call WaitUntilHeld, then cancel.
 */
#include "core/search/face/testing/fake_thumbnails.h"

#include <chrono>

#include "core/base/format.h"

namespace brendolax::face::testing {

base::Result<std::optional<std::string>> FakeThumbnails::GetFaceThumbnailPath(
    const base::Context& ctx, int64_t face_id, std::string_view representation) {
  std::unique_lock lock(mu_);
  // Recorded first, so held and failing requests are listed too.
  face_requests_.emplace_back(face_id, std::string(representation));
  if (hold_) {
    ++holding_;
    held_.notify_all();
    // Waiting without the lock lets WaitUntilHeld and FaceRequests proceed meanwhile.
    lock.unlock();
    // The minute is a limit, so a test that forgets to cancel gets an error instead of hanging. A
    // hold takes precedence over a scripted failure.
    ctx.WaitFor(std::chrono::minutes(1));
    if (auto err = ctx.Err()) return *err;
    return base::Error("the held face picture was never cancelled");
  }
  if (face_failure_) return base::Error(*face_failure_);
  return base::Sprintf("/faces/%d.jpg", face_id);
}

std::optional<std::string> FakeThumbnails::GetThumbnailPath(const base::Context&, int64_t media_id,
                                                            std::string_view representation) {
  std::lock_guard lock(mu_);
  const auto it = paths_.find(std::pair(media_id, std::string(representation)));
  if (it == paths_.end()) return std::nullopt;
  return it->second;
}

void FakeThumbnails::SetPath(int64_t media_id, std::string_view representation, std::string path) {
  std::lock_guard lock(mu_);
  paths_[{media_id, std::string(representation)}] = std::move(path);
}

void FakeThumbnails::FailFaces(std::string message) {
  std::lock_guard lock(mu_);
  face_failure_ = std::move(message);
}

void FakeThumbnails::HoldFaces() {
  std::lock_guard lock(mu_);
  hold_ = true;
}

void FakeThumbnails::WaitUntilHeld() {
  std::unique_lock lock(mu_);
  // The condition is a count, so a request held before this call is not missed.
  held_.wait(lock, [this] { return holding_ > 0; });
}

std::vector<std::pair<int64_t, std::string>> FakeThumbnails::FaceRequests() const {
  std::lock_guard lock(mu_);
  return face_requests_;
}

}  // namespace brendolax::face::testing
