// The importer of the command line: media go to the library's intake, albums
// become collections, and progress is one line on a terminal that each report
// redraws, or a line per report where the output is no terminal (a pipe, a
// file), which a carriage return would only garble.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/takeout/importer.h"
#include "core/takeout/intake.h"

namespace brendolax::takeout {

class IntakeImporter final : public GoogleTakeoutImporter {
 public:
  // `terminal`: `out` is one, on which progress redraws a single line.
  IntakeImporter(TakeoutMediaIntake& media, TakeoutCollections& collections, std::ostream& out,
                 bool terminal)
      : media_(media), collections_(collections), out_(out), terminal_(terminal) {}

  // Kept for the end of the import: the terminal keeps its progress line.
  void FailedImport(const std::string& what) override { failures_.push_back(what); }
  base::Result<> ImportCollectionsFromTakeout(const std::vector<AlbumInfo>& albums) override;
  // Each medium under a fresh context of its own; the counter is not used.
  base::Result<> ImportTakeout(const std::optional<api::MediaMetaData>& metadata,
                               const platform::LocalMediaItem& item,
                               const std::vector<std::string>& albums, int64_t counter) override;
  // Writes "<text> [<done>/<total>]" when done is a multiple of 10 or the
  // total: on a terminal over the line shown, else as a line of its own.
  void SetTakeoutProgress(int64_t done, int64_t total, const std::string& text) override;
  void TotalImportTakeout(int64_t) override {}
  // Ends the line that progress redraws on a terminal, so that what follows
  // starts a line of its own.
  void EndProgress();

  // What FailedImport was told, in order.
  const std::vector<std::string>& failures() const { return failures_; }
  // The media the intake took, and the named albums handed over.
  int64_t imported() const { return imported_; }
  int64_t albums() const { return albums_; }

 private:
  TakeoutMediaIntake& media_;
  TakeoutCollections& collections_;
  std::ostream& out_;
  const bool terminal_;
  bool line_open_ = false;  // a redrawn line not ended yet
  std::vector<std::string> failures_;
  int64_t imported_ = 0;
  int64_t albums_ = 0;
};

}  // namespace brendolax::takeout
