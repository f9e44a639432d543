// The receive-share view model's way into the core, installed by the core with
// SetDelegate. Called without the view model's lock; the two requests return at once
// and the core reports back from a thread of its own through the view model's setters.
#pragma once

#include <string>

namespace brendolax::screens {

class ReceiveShareDelegate {
 public:
  virtual ~ReceiveShareDelegate() = default;
  // Accept the share into the account: SetAcceptSuccess with the local collection, or
  // SetError.
  virtual void AcceptRequested(const std::string& url) = 0;
  // The user let the link go.
  virtual void CancelRequested() = 0;
  // Load the share's preview: SetPreview, SetError, or SetAcceptSuccess when the share is
  // already in the account.
  virtual void LoadRequested(const std::string& url) = 0;
};

}  // namespace brendolax::screens
