// The login screen's way into the core: a login and a change of the service
// environment run on threads of the delegates and report only through the
// screen's setters; a cancel ends the login that is running. A successful login
// refreshes the settings screen and sends the app shell to the grid, or to
// onboarding while that is not done.
#pragma once

#include <string>

#include "core/facade/brendolax_core.h"
#include "core/facade/view_model_set.h"
#include "core/utils/run/task_group.h"
#include "core/viewmodels/screens/login_delegate.h"

namespace brendolax::host {

class CoreLoginDelegate final : public screens::LoginDelegate {
 public:
  CoreLoginDelegate(facade::BrendolaxCore& core, const facade::ViewModelSet& models,
                    utils::TaskGroup& threads)
      : core_(core), models_(models), threads_(threads) {}

  void CancelLoginRequested() override { core_.CancelActiveLogin(); }
  // A refused change is logged; the screen keeps its environment and links.
  void EnvironmentChanged(const std::string& environment) override;
  void LoginRequested(const std::string& email, const std::string& password,
                      const std::string& two_factor_code) override;

 private:
  void RunLogin(const base::Context& ctx, const std::string& email, const std::string& password,
                const std::string& code);
  void ShowLoginFailure(const base::Error& error, const std::string& code);

  facade::BrendolaxCore& core_;
  const facade::ViewModelSet& models_;
  utils::TaskGroup& threads_;
};

}  // namespace brendolax::host
