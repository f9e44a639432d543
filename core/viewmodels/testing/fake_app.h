// The app view model as the grid sees it, for tests: a pending navigation the test sets,
// and the navigations the grid asks for, recorded as "route/param".
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/viewmodels/grid/grid_delegate.h"

namespace brendolax::viewmodels::testing {

class FakeApp : public AppNavigator {
 public:
  bool HasPendingNavigationOtherThan(std::string_view route) override {
    return pending && *pending != route;
  }
  void NavigateTo(std::string_view route, std::string_view param, bool) override {
    std::lock_guard lock(mu_);
    navigations_.push_back(std::string(route) + "/" + std::string(param));
    navigated_.notify_all();
  }
  // Waits until `count` navigations were asked for; false when they never came within a
  // time no healthy run comes near.
  bool WaitForNavigations(size_t count) {
    std::unique_lock lock(mu_);
    return navigated_.wait_for(lock, std::chrono::seconds(20),
                               [&] { return navigations_.size() >= count; });
  }
  std::vector<std::string> Navigations() const {
    std::lock_guard lock(mu_);
    return navigations_;
  }

  std::optional<std::string> pending;  // set only while no grid work runs

 private:
  mutable std::mutex mu_;
  std::condition_variable navigated_;
  std::vector<std::string> navigations_;
};

}  // namespace brendolax::viewmodels::testing
