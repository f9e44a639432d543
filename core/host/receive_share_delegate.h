// The received-share screen's way into the core. Loading a link checks it and
// shows the shared collection's name, or goes straight to the album when the
// share is already in the library; accepting receives the share, pulls the
// received shares at once, starts a sync for the shared media and opens the
// album. Both run on threads of the delegates and end in one of the screen's
// setters, with an error text the user can read.
#pragma once

#include <cstdint>
#include <string>

#include "core/facade/brendolax_core.h"
#include "core/facade/view_model_set.h"
#include "core/utils/run/task_group.h"
#include "core/viewmodels/screens/receive_share_delegate.h"

namespace brendolax::host {

class CoreReceiveShareDelegate final : public screens::ReceiveShareDelegate {
 public:
  CoreReceiveShareDelegate(facade::BrendolaxCore& core, const facade::ViewModelSet& models,
                           utils::TaskGroup& threads)
      : core_(core), models_(models), threads_(threads) {}

  void AcceptRequested(const std::string& url) override;
  void CancelRequested() override { models_.app->ClearReceiveShareUrl(); }
  void LoadRequested(const std::string& url) override;

 private:
  void Load(const base::Context& ctx, const std::string& url);
  void Accept(const base::Context& ctx, const std::string& url);
  // The album of the collection, the pending link forgotten.
  void OpenAlbum(int64_t collection_id);
  void ShowError(std::string_view key);

  facade::BrendolaxCore& core_;
  const facade::ViewModelSet& models_;
  utils::TaskGroup& threads_;
};

}  // namespace brendolax::host
