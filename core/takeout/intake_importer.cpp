#include "core/takeout/intake_importer.h"

#include "core/base/format.h"

namespace brendolax::takeout {

base::Result<> IntakeImporter::ImportCollectionsFromTakeout(const std::vector<AlbumInfo>& albums) {
  std::vector<LocalCollectionInfo> infos;
  infos.reserve(albums.size());
  for (const AlbumInfo& album : albums) infos.push_back({album.name, album.creation_time});
  return collections_.InsertNewCollections(infos);
}

base::Result<> IntakeImporter::ImportTakeout(const std::optional<api::MediaMetaData>& metadata,
                                             const platform::LocalMediaItem& item,
                                             const std::vector<std::string>& albums, int64_t) {
  const base::CancellableContext context = base::WithCancel(base::Context::Background());
  base::Result<> added = media_.AddLocalMediaItemWithMetaData(
      context.ctx, item.LocalReference, item.DateAdded, item.Type, albums, metadata, item.Liked);
  context.cancel();
  return added;
}

void IntakeImporter::SetTakeoutProgress(int64_t done, int64_t total, const std::string& text) {
  if (done % 10 != 0 && done != total) return;
  out_ << base::Sprintf("\r%s [%d/%d]", text, done, total) << std::flush;
}

}  // namespace brendolax::takeout
