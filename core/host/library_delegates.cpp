/*
 * Gives each library screen a delegate of its own over one shared core, and passes some of them
 * the other view models they work with. The facade overload wraps the facade in a core once and
 * hands over to the general one.
 */
#include "core/host/library_delegates.h"

#include "core/host/album_delegate.h"
#include "core/host/create_album_delegate.h"
#include "core/host/facade_delegate_core.h"
#include "core/host/grid_delegate.h"
#include "core/host/search_bar_delegate.h"
#include "core/host/search_categories_delegate.h"
#include "core/host/search_category_detail_delegate.h"

namespace brendolax::host {

void InstallLibraryDelegates(const facade::ViewModelSet &m, std::shared_ptr<DelegateCore> core) {
  // Only the grid may be absent; the other view models are used without a check and must be set.
  // Without a grid, nothing here preloads the search categories.
  if (m.grid) {
    m.grid->SetDelegate(std::make_shared<GridDelegate>(core, m.album));
    // The search categories load in the background once the first grid page is there. Held
    // weakly: the grid must not keep the categories alive.
    m.grid->SetAfterInitialGridLoad(
        [categories = std::weak_ptr<screens::SearchCategoriesViewModel>(m.search_categories)] {
          if (const auto c = categories.lock()) c->PreloadInBackground();
        });
  }
  m.album->SetDelegate(std::make_shared<AlbumDelegate>(core, m.app, m.grid));
  m.create_album->SetDelegate(std::make_shared<CreateAlbumDelegate>(core, m.album, m.create_album));
  m.search_bar->SetDelegate(std::make_shared<SearchBarDelegate>(core, m.grid));
  m.search_categories->SetDelegate(std::make_shared<SearchCategoriesDelegate>(core));
  m.search_category_detail->SetDelegate(std::make_shared<SearchCategoryDetailDelegate>(core));
}

void InstallLibraryDelegates(const facade::ViewModelSet &m, facade::BrendolaxCore &facade) {
  InstallLibraryDelegates(m, std::make_shared<FacadeDelegateCore>(facade));
}

}  // namespace brendolax::host
