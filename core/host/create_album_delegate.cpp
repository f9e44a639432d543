/*
 * Creates a collection below the album browser's current folder and reports the new id or the
 * error to the creation screen, provided that screen still exists.
 */
#include "core/host/create_album_delegate.h"

#include "core/host/album_delegate.h"

namespace brendolax::host {

void CreateAlbumDelegate::Create(const std::string &name, bool shared) {
  screens::AlbumFolderPath path;
  // Without an album browser the path stays empty and the album lands at the top level.
  if (const auto album = album_.lock()) path = album->CurrentPath();
  path.push_back(name);
  const base::Result<sharing::Collection> created = core_->CreateCollection(FolderPathText(path));
  const auto screen = screen_.lock();
  if (!screen) return;
  if (!created) {
    screen->SetError(created.error().Message());
  } else {
    screen->SetCreated(created->id, shared);
  }
}

}  // namespace brendolax::host
