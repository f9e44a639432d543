// A stand-in for the upload of one medium that records every medium handed to
// it and how many are in its hands at once; while closed, each waits at the
// gate. `outcome` decides each result (success when empty).
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "core/intake/medium_upload.h"

namespace brendolax::intake::testing {

class GatedUploader final : public MediumUploader {
 public:
  std::function<base::Result<>(const base::Context&, const db::Medium&)> outcome;

  base::Result<> Upload(const base::Context& ctx, const db::Medium& m,
                        const std::vector<std::string>&, std::string_view,
                        const FollowUp&) override {
    {
      std::unique_lock lock(mu_);
      order_.push_back(m.id);
      ++in_flight_;
      videos_ += m.type == 1;
      max_in_flight_ = std::max(max_in_flight_, in_flight_);
      max_videos_ = std::max(max_videos_, videos_);
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
      --in_flight_;
      videos_ -= m.type == 1;
    }
    base::Result<> result = outcome ? outcome(ctx, m) : base::Ok();
    std::lock_guard lock(mu_);
    if (result) sent_.insert(m.id);
    return result;
  }

  void Close() {
    std::lock_guard lock(mu_);
    open_ = false;
  }
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    changed_.notify_all();
  }
  // Whether `n` media reached the gate; the bound only guards against a hang.
  bool WaitForInFlight(int n) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return in_flight_ >= n; });
  }
  int in_flight() {
    std::lock_guard lock(mu_);
    return in_flight_;
  }
  int max_in_flight() {
    std::lock_guard lock(mu_);
    return max_in_flight_;
  }
  int max_videos() {
    std::lock_guard lock(mu_);
    return max_videos_;
  }
  std::vector<int64_t> order() {
    std::lock_guard lock(mu_);
    return order_;
  }
  std::set<int64_t> sent() {
    std::lock_guard lock(mu_);
    return sent_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool open_ = true;
  int in_flight_ = 0, videos_ = 0, max_in_flight_ = 0, max_videos_ = 0;
  std::vector<int64_t> order_;
  std::set<int64_t> sent_;
};

}  // namespace brendolax::intake::testing
