// The app shell's way into the core: the network the host reports, a share link
// opened from outside (handed to the received-share screen on a thread of the
// delegates, since the shell calls with its own lock held) and a medium the
// home-screen widget showed (opened in the viewer within the grid of the
// widget's query). The lifecycle calls change nothing in the core.
#pragma once

#include <cstdint>
#include <string>

#include "core/facade/brendolax_core.h"
#include "core/facade/view_model_set.h"
#include "core/utils/run/task_group.h"
#include "core/viewmodels/screens/app_delegate.h"

namespace brendolax::host {

// The grid route a widget's query stands for: "/maingrid/liked", "/maingrid/on_this_day",
// or "/maingrid" for every other query.
std::string_view WidgetMediaRoute(std::string_view query);

class CoreAppDelegate final : public screens::AppDelegate {
 public:
  // All three must outlive the delegate; `threads` is closed before the view
  // models go.
  CoreAppDelegate(facade::BrendolaxCore& core, const facade::ViewModelSet& models,
                  utils::TaskGroup& threads)
      : core_(core), models_(models), threads_(threads) {}

  void AppResumed() override {}
  void AppSuspended() override {}
  void NetworkChanged(::NetworkConnectivity connectivity) override;
  void OpenShare(const std::string& url) override;
  void OpenWidgetMedia(const std::string& query, int64_t media_id) override;

 private:
  facade::BrendolaxCore& core_;
  const facade::ViewModelSet& models_;
  utils::TaskGroup& threads_;
};

}  // namespace brendolax::host
