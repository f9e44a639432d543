// Logging out: at the service, in the media cache and in the library, whatever the
// service answers.
#include "core/account/account_service.h"
#include "core/base/format.h"
#include "core/base/joined_error.h"

namespace brendolax::account {

base::Result<> Service::Logout(const base::Context& ctx) const {
  // The REST client forgets its API key whatever the service answers.
  base::CancellableContext request = base::WithTimeout(ctx, kLogoutRequestTimeout);
  base::Result<> ended = client_->Logout(request.ctx);
  request.cancel();
  if (!ended) logger_.Error("could not log out: " + ended.error().Message());
  base::Result<> cache_cleared = cache_->ClearAll();
  base::Result<> repo_cleared = repo_->Clear(ctx);
  if (!repo_cleared) repo_cleared = base::Errorf("could not clear repo: %w", repo_cleared.error());
  return base::JoinErrors(std::move(cache_cleared), std::move(repo_cleared));
}

}  // namespace brendolax::account
