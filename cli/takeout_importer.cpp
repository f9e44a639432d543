/*
 * Passes what a Takeout import finds on to the facade, converting each collection record to the
 * facade's own type on the way, and sends the progress text to its descriptor whenever the stream
 * is flushed.
 */
#include "cli/takeout_importer.h"

namespace brendolax::cli {

base::Result<> TakeoutLibrary::AddLocalMediaItemWithMetaData(
    const base::Context& ctx, const std::string& local_reference, const std::string& date_time,
    int media_type, const std::vector<std::string>& collections,
    const std::optional<api::MediaMetaData>& metadata, bool liked) {
  return core_.AddLocalMediaItemWithMetaData(ctx, local_reference, date_time, media_type,
                                             collections, metadata, liked);
}

base::Result<> TakeoutLibrary::InsertNewCollections(
    const std::vector<takeout::LocalCollectionInfo>& infos) {
  std::vector<sharing::LocalCollectionInfo> collections;
  collections.reserve(infos.size());
  for (const takeout::LocalCollectionInfo& info : infos) {
    collections.push_back({info.name, info.creation_time});
  }
  return core_.InsertNewCollections(base::Context::Background(), collections);
}

int FlushedText::sync() {
  Console::WholeText(fd_, str());
  // Emptied after each flush, or the next one would write the earlier text again.
  str("");
  return 0;
}

}  // namespace brendolax::cli
