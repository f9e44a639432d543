// The app view model as the grid sees it, for tests: a pending navigation the test sets,
// and the navigations the grid asks for, recorded as "route/param".
#pragma once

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
  }
  std::vector<std::string> Navigations() const {
    std::lock_guard lock(mu_);
    return navigations_;
  }

  std::optional<std::string> pending;  // set only while no grid work runs

 private:
  mutable std::mutex mu_;
  std::vector<std::string> navigations_;
};

}  // namespace brendolax::viewmodels::testing
