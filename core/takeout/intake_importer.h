// The importer of the command line: media go to the library's intake, albums
// become collections, and progress is one line on the terminal that each report
// overwrites.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/takeout/importer.h"
#include "core/takeout/intake.h"

namespace brendolax::takeout {

class IntakeImporter final : public GoogleTakeoutImporter {
 public:
  IntakeImporter(TakeoutMediaIntake& media, TakeoutCollections& collections, std::ostream& out)
      : media_(media), collections_(collections), out_(out) {}

  // Kept for the end of the import: the terminal keeps its progress line.
  void FailedImport(const std::string& what) override { failures_.push_back(what); }
  base::Result<> ImportCollectionsFromTakeout(const std::vector<AlbumInfo>& albums) override;
  // Each medium under a fresh context of its own; the counter is not used.
  base::Result<> ImportTakeout(const std::optional<api::MediaMetaData>& metadata,
                               const platform::LocalMediaItem& item,
                               const std::vector<std::string>& albums, int64_t counter) override;
  // Writes "\r<text> [<done>/<total>]" when done is a multiple of 10 or the
  // total.
  void SetTakeoutProgress(int64_t done, int64_t total, const std::string& text) override;
  void TotalImportTakeout(int64_t) override {}

  // What FailedImport was told, in order.
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  TakeoutMediaIntake& media_;
  TakeoutCollections& collections_;
  std::ostream& out_;
  std::vector<std::string> failures_;
};

}  // namespace brendolax::takeout
