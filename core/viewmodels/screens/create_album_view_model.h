// The dialog that names a new album ("create_album") and creates it, as a normal album,
// which then opens, or as one to be shared. A new album first takes the media of an
// add-to-album the user began in the grid or its viewer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/viewmodels/grid/grid_delegate.h"
#include "core/viewmodels/screens/create_album_delegate.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

class CreateAlbumViewModel {
 public:
  using Handler = viewmodels::ViewModel<CreateAlbumState>::Handler;
  // Adds the media of a pending add-to-album to the new collection: the core binds it to
  // the grid's HandlePendingAddToAlbumResponse, and leaves it empty where it builds no
  // grid. Called without this view model's lock.
  using PendingAddToAlbum = std::function<base::Result<>(const base::Context&, int64_t)>;

  // `app` is not owned and must outlive this view model.
  explicit CreateAlbumViewModel(viewmodels::AppNavigator& app, PendingAddToAlbum pending = {});

  int64_t SetHandler(Handler handler) { return vm_.SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  CreateAlbumState Render() { return vm_.Render(); }
  void SetDelegate(std::shared_ptr<CreateAlbumDelegate> delegate);

  // "reset", "create_normal" or "create_shared", compared exactly; anything else is
  // ignored. A create shows CREATING before the core is asked, whatever the phase.
  void HandleEvent(const CreateAlbumEvent& event);
  // The core created the album. A failing pending add-to-album shows its error instead,
  // and the id is not recorded.
  void SetCreated(int64_t collection_id, bool shared);
  void SetError(std::string_view text);

 private:
  CreateAlbumState RenderLocked() const;

  viewmodels::ViewModel<CreateAlbumState> vm_;
  viewmodels::AppNavigator& app_;
  const PendingAddToAlbum pending_;
  // Guarded by vm_'s lock.
  ::CreateAlbumPhase phase_ = CREATE_ALBUM_PHASE_IDLE;
  std::string error_message_;
  int64_t collection_id_ = 0;
  std::shared_ptr<CreateAlbumDelegate> delegate_;
};

}  // namespace brendolax::screens
