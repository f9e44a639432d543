/*
 * Passes what a Takeout import delivers on to the library, creating albums as collections and
 * filing media through the intake, and draws progress on a stream. The two import methods return
 * the library's error unchanged and count only what it accepted.
 */
#include "core/takeout/intake_importer.h"

#include "core/base/format.h"

namespace brendolax::takeout {

namespace {

constexpr std::string_view kEraseToEndOfLine = "\x1b[K";

}  // namespace

base::Result<> IntakeImporter::ImportCollectionsFromTakeout(const std::vector<AlbumInfo>& albums) {
  std::vector<LocalCollectionInfo> infos;
  infos.reserve(albums.size());
  for (const AlbumInfo& album : albums) infos.push_back({album.name, album.creation_time});
  BX_TRY(collections_.InsertNewCollections(infos));
  albums_ += static_cast<int64_t>(albums.size());
  return base::Ok();
}

base::Result<> IntakeImporter::ImportTakeout(const std::optional<api::MediaMetaData>& metadata,
                                             const platform::LocalMediaItem& item,
                                             const std::vector<std::string>& albums, int64_t) {
  // No cancellation from outside reaches this context; it is ended once the intake has returned,
  // whether that succeeded or not.
  const base::CancellableContext context = base::WithCancel(base::Context::Background());
  base::Result<> added = media_.AddLocalMediaItemWithMetaData(
      context.ctx, item.LocalReference, item.DateAdded, item.Type, albums, metadata, item.Liked);
  context.cancel();
  if (added) ++imported_;
  return added;
}

void IntakeImporter::SetTakeoutProgress(int64_t done, int64_t total, const std::string& text) {
  // With a total of 25 this lets through 0, 10, 20 and 25, so the final state is shown even when
  // it is no multiple of 10.
  if (done % 10 != 0 && done != total) return;
  const std::string line = base::Sprintf("%s [%d/%d]", text, done, total);
  if (!terminal_) {
    out_ << line << '\n' << std::flush;
    return;
  }
  // Erased to the line's end: a shorter report leaves nothing of a longer one.
  out_ << '\r' << line << kEraseToEndOfLine << std::flush;
  line_open_ = true;
}

void IntakeImporter::EndProgress() {
  if (!line_open_) return;
  out_ << '\n' << std::flush;
  line_open_ = false;
}

}  // namespace brendolax::takeout
