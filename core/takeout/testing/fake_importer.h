// An importer for tests: it keeps every call, in order, and refuses what a test
// asks it to refuse.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/takeout/importer.h"

namespace brendolax::takeout::testing {

struct ImportedMedium {
  std::optional<api::MediaMetaData> metadata;
  platform::LocalMediaItem item;
  std::vector<std::string> albums;
  int64_t counter = 0;
};

struct Progress {
  int64_t done = 0;
  int64_t total = 0;
  std::string text;
};

class FakeImporter : public GoogleTakeoutImporter {
 public:
  void FailedImport(const std::string& what) override;
  base::Result<> ImportCollectionsFromTakeout(const std::vector<AlbumInfo>& albums) override;
  base::Result<> ImportTakeout(const std::optional<api::MediaMetaData>& metadata,
                               const platform::LocalMediaItem& item,
                               const std::vector<std::string>& albums, int64_t counter) override;
  void SetTakeoutProgress(int64_t done, int64_t total, const std::string& text) override;
  void TotalImportTakeout(int64_t total) override;

  // The imported medium with this name, nullptr when none came.
  const ImportedMedium* Find(const std::string& name) const;
  // The names of the imported media, in the order they came.
  std::vector<std::string> Names() const;

  // Media whose local reference is listed here are refused, the next time only.
  std::set<std::string> refuse_once;
  bool refuse_albums = false;
  // Called by TotalImportTakeout, between the matching and the hand-over.
  std::function<void()> on_total;

  std::vector<std::string> calls;  // the operations' names in the order called
  std::vector<ImportedMedium> imported;
  std::vector<std::vector<AlbumInfo>> album_lists;
  std::vector<std::string> failed;
  std::vector<Progress> progress;
  std::vector<int64_t> totals;
};

}  // namespace brendolax::takeout::testing
