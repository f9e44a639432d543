/*
 * Records what an import hands over, so that tests can check content and order. Operations add
 * their name to the shared list of calls, except progress reports, which are kept only in their
 * own list. Refusals are set by the test beforehand.
 */
#include "core/takeout/testing/fake_importer.h"

namespace brendolax::takeout::testing {

void FakeImporter::FailedImport(const std::string& what) {
  calls.push_back("FailedImport");
  failed.push_back(what);
}

base::Result<> FakeImporter::ImportCollectionsFromTakeout(const std::vector<AlbumInfo>& albums) {
  calls.push_back("ImportCollectionsFromTakeout");
  album_lists.push_back(albums);
  // The list is already recorded, so a refused hand-over is still visible, and the refusal lasts
  // while the flag is set.
  if (refuse_albums) return base::Error("albums refused");
  return base::Ok();
}

base::Result<> FakeImporter::ImportTakeout(const std::optional<api::MediaMetaData>& metadata,
                                           const platform::LocalMediaItem& item,
                                           const std::vector<std::string>& albums,
                                           int64_t counter) {
  calls.push_back("ImportTakeout");
  // erase returns how many entries it removed: the first try uses up the reference and fails, a
  // second one succeeds. A refused medium shows in calls but not in imported.
  if (refuse_once.erase(item.LocalReference) > 0) return base::Error("medium refused");
  imported.push_back({metadata, item, albums, counter});
  return base::Ok();
}

void FakeImporter::SetTakeoutProgress(int64_t done, int64_t total, const std::string& text) {
  progress.push_back({done, total, text});
}

void FakeImporter::TotalImportTakeout(int64_t total) {
  calls.push_back("TotalImportTakeout");
  totals.push_back(total);
  // An empty std::function would throw when called.
  if (on_total) on_total();
}

const ImportedMedium* FakeImporter::Find(const std::string& name) const {
  for (const ImportedMedium& medium : imported) {
    // The first match wins, and the pointer is valid only until another medium is imported, as the
    // vector may then move its elements.
    if (medium.item.Name == name) return &medium;
  }
  return nullptr;
}

std::vector<std::string> FakeImporter::Names() const {
  std::vector<std::string> names;
  for (const ImportedMedium& medium : imported) names.push_back(medium.item.Name);
  return names;
}

}  // namespace brendolax::takeout::testing
