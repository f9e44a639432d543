#include "core/host/library_delegates.h"

#include "core/host/album_delegate.h"
#include "core/host/create_album_delegate.h"
#include "core/host/facade_delegate_core.h"
#include "core/host/grid_delegate.h"
#include "core/host/search_bar_delegate.h"
#include "core/host/search_categories_delegate.h"
#include "core/host/search_category_detail_delegate.h"

namespace brendolax::host {

void InstallLibraryDelegates(const ViewModelSet &m, std::shared_ptr<DelegateCore> core) {
  if (m.grid) m.grid->SetDelegate(std::make_shared<GridDelegate>(core, m.album));
  m.album->SetDelegate(std::make_shared<AlbumDelegate>(core, m.app, m.grid));
  m.create_album->SetDelegate(std::make_shared<CreateAlbumDelegate>(core, m.album, m.create_album));
  m.search_bar->SetDelegate(std::make_shared<SearchBarDelegate>(core, m.grid));
  m.search_categories->SetDelegate(std::make_shared<SearchCategoriesDelegate>(core));
  m.search_category_detail->SetDelegate(std::make_shared<SearchCategoryDetailDelegate>(core));
}

void InstallLibraryDelegates(const ViewModelSet &m, facade::BrendolaxCore &facade) {
  InstallLibraryDelegates(m, std::make_shared<FacadeDelegateCore>(facade));
  // Held weakly: the facade's library may outlive the screen.
  facade.areas().library().SetUploadQueueRemoval(
      [upload = std::weak_ptr<screens::UploadViewModel>(m.upload)](int64_t id) {
        if (const auto queue = upload.lock()) queue->RemoveItem(id);
      });
}

}  // namespace brendolax::host
