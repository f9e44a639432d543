/*
 * Runs the create dialog through its phases. A create event moves to CREATING, then asks the
 * delegate without the lock, since the answer arrives through SetCreated or SetError on the same
 * thread before that call returns. Each of those sets the final phase with its own Mutate.
 */
#include "core/viewmodels/screens/create_album_view_model.h"

#include <utility>

#include "core/base/unicode.h"
#include "core/viewmodels/screens/mutate.h"

namespace brendolax::screens {

CreateAlbumViewModel::CreateAlbumViewModel(viewmodels::AppNavigator& app, PendingAddToAlbum pending)
    : vm_([this] { return RenderLocked(); }), app_(app), pending_(std::move(pending)) {}

void CreateAlbumViewModel::SetDelegate(std::shared_ptr<CreateAlbumDelegate> delegate) {
  auto lock = vm_.Lock();
  delegate_ = std::move(delegate);
}

void CreateAlbumViewModel::HandleEvent(const CreateAlbumEvent& event) {
  const std::string& type = event.event_type();
  const bool normal = type == "create_normal";
  if (type == "reset") {
    return Mutate(vm_, [&] {
      phase_ = CREATE_ALBUM_PHASE_IDLE;
      error_message_.clear();
      collection_id_ = 0;
    });
  }
  if (!normal && type != "create_shared") return;
  std::shared_ptr<CreateAlbumDelegate> delegate;
  // The delegate is read in the same locked step that shows CREATING and drops the last attempt's
  // id and error.
  Mutate(vm_, [&] {
    phase_ = CREATE_ALBUM_PHASE_CREATING;
    error_message_.clear();
    collection_id_ = 0;
    delegate = delegate_;
  });
  // Without a delegate nobody answers, and the phase stays CREATING.
  if (!delegate) return;
  if (normal) {
    delegate->CreateNormalRequested(event.album_name());
  } else {
    delegate->CreateSharedRequested(event.album_name());
  }
}

void CreateAlbumViewModel::SetCreated(int64_t collection_id, bool shared) {
  if (pending_) {
    // Runs before the success is shown: on failure the early return skips both the id, still 0
    // from the create event, and the navigation.
    if (base::Result<> added = pending_(base::Context::Background(), collection_id); !added) {
      return SetError(added.error().Message());
    }
  }
  Mutate(vm_, [&] {
    collection_id_ = collection_id;
    phase_ = shared ? CREATE_ALBUM_PHASE_SHARED_READY : CREATE_ALBUM_PHASE_SUCCESS;
  });
  // A shared album stays in the dialog, which goes on to share it.
  if (!shared) app_.NavigateTo("/album", std::to_string(collection_id), false);
}

void CreateAlbumViewModel::SetError(std::string_view text) {
  // Protobuf string fields need valid UTF-8, which an error text from elsewhere may not be.
  std::string shown = base::ValidUtf8(text);
  Mutate(vm_, [&] {
    phase_ = CREATE_ALBUM_PHASE_ERROR;
    error_message_ = std::move(shown);
  });
}

CreateAlbumState CreateAlbumViewModel::RenderLocked() const {
  CreateAlbumState state;
  state.set_phase(phase_);
  state.set_error_message(error_message_);
  state.set_collection_id(collection_id_);
  return state;
}

}  // namespace brendolax::screens
