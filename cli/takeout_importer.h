// The application object's part in a Takeout import: each medium through the facade's import
// intake, the albums as collections, and progress on standard output (shown whatever the flag
// quiet says): one line that each report redraws on a terminal, a line per report elsewhere.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/console.h"
#include "core/facade/brendolax_core.h"
#include "core/takeout/importer.h"
#include "core/takeout/intake.h"
#include "core/takeout/intake_importer.h"

namespace brendolax::cli {

// The facade as the library a Takeout import files into.
class TakeoutLibrary final : public takeout::TakeoutMediaIntake,
                             public takeout::TakeoutCollections {
 public:
  // `core` must outlive the library.
  explicit TakeoutLibrary(facade::BrendolaxCore& core) : core_(core) {}
  base::Result<> AddLocalMediaItemWithMetaData(const base::Context& ctx,
                                               const std::string& local_reference,
                                               const std::string& date_time, int media_type,
                                               const std::vector<std::string>& collections,
                                               const std::optional<api::MediaMetaData>& metadata,
                                               bool liked) override;
  base::Result<> InsertNewCollections(
      const std::vector<takeout::LocalCollectionInfo>& infos) override;

 private:
  facade::BrendolaxCore& core_;
};

// What is written to it reaches the descriptor at every flush, in one write.
class FlushedText final : public std::stringbuf {
 public:
  explicit FlushedText(int fd) : fd_(fd) {}

 protected:
  int sync() override;

 private:
  int fd_;
};

class ConsoleTakeoutImporter {
 public:
  // The media and the collections must outlive the importer.
  ConsoleTakeoutImporter(takeout::TakeoutMediaIntake& media,
                         takeout::TakeoutCollections& collections, const Console& console)
      : text_(console.out),
        out_(&text_),
        importer_(media, collections, out_, ::isatty(console.out) == 1) {}
  ConsoleTakeoutImporter(const ConsoleTakeoutImporter&) = delete;
  ConsoleTakeoutImporter& operator=(const ConsoleTakeoutImporter&) = delete;

  takeout::GoogleTakeoutImporter& importer() { return importer_; }
  void EndProgress() { importer_.EndProgress(); }
  // The entries and groups the import could not take in full.
  const std::vector<std::string>& failures() const { return importer_.failures(); }
  int64_t imported() const { return importer_.imported(); }
  int64_t albums() const { return importer_.albums(); }

 private:
  FlushedText text_;
  std::ostream out_;
  takeout::IntakeImporter importer_;
};

}  // namespace brendolax::cli
