// The screen of a share link someone else made ("receive_share"): a preview of the share
// (its name, whether the receiver may upload), accepting it into the account or letting
// it go, and the outcome: the local collection it became, or a text to show.
//
// The link comes from the core (SetOpenUrl) and the outcome through the setters, from
// the core's threads; the view model only asks its delegate. Every operation acts in any
// phase, and the last one to take the lock wins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/viewmodels/screens/receive_share_delegate.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

class ReceiveShareViewModel {
 public:
  using Handler = viewmodels::ViewModel<ReceiveShareState>::Handler;

  ReceiveShareViewModel();

  int64_t SetHandler(Handler handler) { return vm_.SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  ReceiveShareState Render() { return vm_.Render(); }
  void SetDelegate(std::shared_ptr<ReceiveShareDelegate> delegate);

  // Starts loading the link, forgetting the share shown before.
  void SetOpenUrl(std::string_view url);
  // The buttons "reset", "accept" and "cancel"; anything else is ignored.
  void HandleEvent(const ReceiveShareEvent& event);

  void SetPreview(std::string_view share_name, bool allow_uploads);
  void SetAcceptSuccess(int64_t collection_id);
  // Keeps everything else shown.
  void SetError(std::string_view text);

 private:
  ReceiveShareState RenderLocked() const;
  void ClearLocked();

  viewmodels::ViewModel<ReceiveShareState> vm_;
  // Guarded by vm_'s lock.
  ::ReceiveSharePhase phase_ = RECEIVE_SHARE_PHASE_IDLE;
  std::string share_name_;
  bool allow_uploads_ = false;
  std::string error_message_;
  int64_t collection_id_ = 0;
  std::string pending_url_;
  std::shared_ptr<ReceiveShareDelegate> delegate_;
};

}  // namespace brendolax::screens
