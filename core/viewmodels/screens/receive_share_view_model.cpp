/*
 * Keeps the state of one received share link and turns buttons into requests to the delegate. A
 * link or an accept first changes the phase, then calls the delegate, whose answer arrives later
 * through the setters. The delegate pointer is copied inside the locked change and called after
 * it, so the delegate may call back into the view model. No step checks the current phase.
 */
#include "core/viewmodels/screens/receive_share_view_model.h"

#include <utility>

#include "core/base/unicode.h"
#include "core/viewmodels/screens/mutate.h"

namespace brendolax::screens {

ReceiveShareViewModel::ReceiveShareViewModel() : vm_([this] { return RenderLocked(); }) {}

void ReceiveShareViewModel::SetDelegate(std::shared_ptr<ReceiveShareDelegate> delegate) {
  auto lock = vm_.Lock();
  delegate_ = std::move(delegate);
}

void ReceiveShareViewModel::SetOpenUrl(std::string_view url) {
  // The cleaned link is both the one shown and the one sent to the delegate.
  std::string link = base::ValidUtf8(url);
  std::shared_ptr<ReceiveShareDelegate> delegate;
  Mutate(vm_, [&] {
    ClearLocked();
    phase_ = RECEIVE_SHARE_PHASE_LOADING;
    pending_url_ = link;
    delegate = delegate_;
  });
  if (delegate) delegate->LoadRequested(link);
}

void ReceiveShareViewModel::HandleEvent(const ReceiveShareEvent& event) {
  if (!event.has_buttonpressed()) return;
  const std::string& button = event.buttonpressed().button();
  std::shared_ptr<ReceiveShareDelegate> delegate;
  if (button == "reset" || button == "cancel") {
    Mutate(vm_, [&] {
      ClearLocked();
      delegate = delegate_;
    });
    // Both buttons clear the same fields, but a reset stays local to the screen.
    if (delegate && button == "cancel") delegate->CancelRequested();
  } else if (button == "accept") {
    std::string link;
    Mutate(vm_, [&] {
      phase_ = RECEIVE_SHARE_PHASE_ACCEPTING;
      // Read in the same locked step as the phase change, so the link accepted is the one shown at
      // that moment. It is empty when no link is open.
      link = pending_url_;
      delegate = delegate_;
    });
    if (delegate) delegate->AcceptRequested(link);
  }
}

void ReceiveShareViewModel::SetPreview(std::string_view share_name, bool allow_uploads) {
  std::string name = base::ValidUtf8(share_name);
  Mutate(vm_, [&] {
    phase_ = RECEIVE_SHARE_PHASE_PREVIEW;
    share_name_ = std::move(name);
    allow_uploads_ = allow_uploads;
    // A preview arriving after an error removes the error text.
    error_message_.clear();
  });
}

void ReceiveShareViewModel::SetAcceptSuccess(int64_t collection_id) {
  Mutate(vm_, [&] {
    phase_ = RECEIVE_SHARE_PHASE_SUCCESS;
    collection_id_ = collection_id;
  });
}

void ReceiveShareViewModel::SetError(std::string_view text) {
  std::string shown = base::ValidUtf8(text);
  Mutate(vm_, [&] {
    phase_ = RECEIVE_SHARE_PHASE_ERROR;
    error_message_ = std::move(shown);
  });
}

void ReceiveShareViewModel::ClearLocked() {
  phase_ = RECEIVE_SHARE_PHASE_IDLE;
  pending_url_.clear();
  share_name_.clear();
  allow_uploads_ = false;
  error_message_.clear();
  collection_id_ = 0;
}

ReceiveShareState ReceiveShareViewModel::RenderLocked() const {
  ReceiveShareState state;
  state.set_phase(phase_);
  state.set_sharename(share_name_);
  state.set_allowuploads(allow_uploads_);
  state.set_errormessage(error_message_);
  state.set_collectionid(collection_id_);
  state.set_shareurl(pending_url_);
  return state;
}

}  // namespace brendolax::screens
