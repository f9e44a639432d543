// The album-creation screen's way into the core: a new collection in the folder
// the album browser shows, its outcome reported back to the screen before the
// call returns.
#pragma once

#include <memory>

#include "core/host/delegate_core.h"
#include "core/viewmodels/screens/album_view_model.h"
#include "core/viewmodels/screens/create_album_delegate.h"
#include "core/viewmodels/screens/create_album_view_model.h"

namespace brendolax::host {

class CreateAlbumDelegate final : public screens::CreateAlbumDelegate {
 public:
  // Both view models are held weakly: the creation screen holds this delegate.
  CreateAlbumDelegate(std::shared_ptr<DelegateCore> core,
                      std::weak_ptr<screens::AlbumViewModel> album,
                      std::weak_ptr<screens::CreateAlbumViewModel> screen)
      : core_(std::move(core)), album_(std::move(album)), screen_(std::move(screen)) {}

  void CreateNormalRequested(const std::string &name) override { Create(name, false); }
  void CreateSharedRequested(const std::string &name) override { Create(name, true); }

 private:
  // The name is taken as typed: neither trimmed nor checked here.
  void Create(const std::string &name, bool shared);

  std::shared_ptr<DelegateCore> core_;
  std::weak_ptr<screens::AlbumViewModel> album_;
  std::weak_ptr<screens::CreateAlbumViewModel> screen_;
};

}  // namespace brendolax::host
