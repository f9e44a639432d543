// The entry point of an import run, and the hand-over of albums and media to
// the importer.
#include "core/base/clock.h"
#include "core/base/format.h"
#include "core/platform/media_type.h"
#include "core/platform/paths.h"
#include "core/takeout/google_takeout.h"
#include "core/takeout/log_text.h"
#include "core/takeout/sidecar.h"

namespace brendolax::takeout {

namespace {

// Taken from the steady clock, so a change of the system time does not distort the logged
// durations.
base::Duration Since(base::SteadyTime start) { return base::SystemClock().SteadyNow() - start; }

}  // namespace

base::Result<> GoogleTakeout::ProcessTakeout(const std::string& given) {
  // The media's references outlive this working folder: a later sync started elsewhere
  // must still find the archives.
  base::Result<std::string> absolute = platform::AbsolutePath(given);
  if (!absolute) return base::Errorf("resolve takeout path %s: %w", given, absolute.error());
  const std::string& path = *absolute;
  logger_.Debug(base::Sprintf("Previous path %s vs. current path %s", previous_path_, path));
  // Archives stay open for the run and close when it ends, on every way out.
  ArchiveSet archives;
  // Groups leave matches_ as they are handed over, so some are left after a run that stopped on
  // the way. If the second of three groups failed, two remain and the same path goes on with them,
  // without a new scan. After a complete hand-over matches_ is empty, and the same path is scanned
  // afresh.
  if (path == previous_path_ && !matches_.empty()) {
    // Announces the total set after the scan, not the number of groups left.
    importer_.TotalImportTakeout(total_);
    BX_TRY(HandOver(archives, /*resume=*/true));
    // Reached only on success. When the hand-over fails, the count stays, and a resumed run
    // numbers its media from there.
    processed_ = 0;
    return base::Ok();
  }

  base::SteadyTime start = base::SystemClock().SteadyNow();
  // The containers refer to entries by their place in entries_, so they are emptied together with
  // it; an id left over would name a different entry after the new scan.
  matches_.clear();
  files_by_base_name_.clear();
  albums_.clear();
  media_files_.clear();
  json_files_.clear();
  entries_.clear();
  BX_TRY(ProcessZips(archives, path));
  logger_.Info("Found", "Media filesByBaseName", static_cast<int64_t>(files_by_base_name_.size()),
               "JSON Files", static_cast<int64_t>(json_files_.size()), "Collections",
               static_cast<int64_t>(albums_.size()), "total media files",
               static_cast<int64_t>(media_files_.size()), "duration", Since(start));
  // Ends the run before the hand-over, so albums found without media are not imported either.
  if (media_files_.empty()) {
    total_ = 0;
    logger_.Info("No media files to import");
    importer_.TotalImportTakeout(0);
    return base::Ok();
  }

  start = base::SystemClock().SteadyNow();
  // Matching takes paired media and folded copies out of media_files_. What is left there
  // afterwards is the unmatched media that the hand-over imports without metadata.
  if (base::Result<> matched = GetMatches(archives); !matched) {
    return base::Errorf("failed to get matches: %w", matched.error());
  }
  logger_.Info("produced matches", "matches", static_cast<int64_t>(matches_.size()), "duration",
               Since(start));
  // From here on, a call with the same path resumes as long as matches remain.
  previous_path_ = path;
  processed_ = 0;
  total_ = static_cast<int64_t>(matches_.size());
  importer_.TotalImportTakeout(total_);
  logger_.Debug(base::Sprintf("Total unmatched media filesByBaseName: %d",
                              static_cast<int64_t>(media_files_.size())));
  if (logger_.Enabled(base::kLevelDebug)) {
    for (const auto& [medium, albums] : media_files_) {
      logger_.Debug(base::Sprintf("Unmatched media file: %s", entries_[medium].FullPath()));
    }
  }
  BX_TRY(HandOver(archives, /*resume=*/false));
  processed_ = 0;
  return base::Ok();
}

// Albums go first, then matched media, then the rest; the first step to fail ends the hand-over.
// `resume` changes only the last log line. The albums are not dropped after their import, so a
// resumed run hands them over again.
base::Result<> GoogleTakeout::HandOver(ArchiveSet& archives, bool resume) {
  base::SteadyTime start = base::SystemClock().SteadyNow();
  if (base::Result<> done = ProcessAlbums(); !done) {
    return base::Errorf("failed to process albums: %w", done.error());
  }
  logger_.Info("processed albums", "albums", static_cast<int64_t>(albums_.size()), "duration",
               Since(start));
  start = base::SystemClock().SteadyNow();
  if (base::Result<> done = ProcessMatches(archives); !done) {
    return base::Errorf("failed to process matches: %w", done.error());
  }
  logger_.Info("processed matches", "matches", static_cast<int64_t>(matches_.size()), "duration",
               Since(start));
  start = base::SystemClock().SteadyNow();
  if (base::Result<> done = ProcessUnmatchedMedia(); !done) {
    return base::Errorf("failed to process unmatched media: %w", done.error());
  }
  if (resume) {
    const std::chrono::duration<double> seconds = Since(start);
    logger_.Info(base::Sprintf("Time taken to processUnmatchedMedia %f", seconds.count()));
  } else {
    logger_.Info("processed unmatched media", "duration", Since(start));
  }
  return base::Ok();
}

base::Result<> GoogleTakeout::ProcessAlbums() {
  std::vector<AlbumInfo> named;
  for (const auto& [folder, album] : albums_) {
    // Folders whose album has no name are left out. The importer is called even when the list ends
    // up empty.
    if (!album.name.empty()) named.push_back(album);
  }
  if (base::Result<> imported = importer_.ImportCollectionsFromTakeout(named); !imported) {
    return base::Errorf("failed to import albums: %w", imported.error());
  }
  return base::Ok();
}

base::Result<> GoogleTakeout::ProcessMatches(ArchiveSet& archives) {
  // Texts are made for debug lines only when they are written.
  const bool debug = logger_.Enabled(base::kLevelDebug);
  // The loop has no increment: erase returns the next group, and `group` itself is invalid after
  // it.
  for (auto group = matches_.begin(); group != matches_.end();) {
    if (debug) logger_.Debug(base::Sprintf("Check match for %s", group->first));
    if (base::Result<> done = ProcessMatch(archives, group->second); !done) {
      // A cancelled or timed-out run is not a failure of this group, so it is not reported as one.
      // The group stays in matches_ in either case.
      if (!done.error().Is(base::ErrCanceled()) && !done.error().Is(base::ErrDeadlineExceeded())) {
        importer_.FailedImport(group->first);
      }
      return base::Errorf("failed to process matched media %s: %w", group->first, done.error());
    }
    // Erased only once all its matches went through, so a resumed run repeats a group that stopped
    // halfway from its first match.
    group = matches_.erase(group);
  }
  return base::Ok();
}

// Problems with one file do not stop the group: an unsupported medium is reported and skipped, and
// an unreadable sidecar costs only the metadata. A cancelled context or an error from the importer
// ends it.
base::Result<> GoogleTakeout::ProcessMatch(ArchiveSet& archives,
                                           const std::vector<MatchInfo>& group) {
  for (const MatchInfo& match : group) {
    // Checked before each match, so a cancellation takes effect between two media.
    BX_TRY(CheckContext());
    const FileInfo& medium = entries_[match.file];
    const std::string file_path = medium.FullPath();
    const int type = platform::MediaType(medium.file_path);
    if (type == platform::kMediaTypeNone) {
      logger_.Error(base::Sprintf("Unsupported media type for file %s", file_path));
      importer_.FailedImport(file_path);
      continue;
    }
    platform::LocalMediaItem item;
    item.LocalReference = file_path;
    item.Type = type;
    item.Name = medium.file_name();
    const std::string json = entries_[match.json].FullPath();
    // Stays empty when the sidecar can't be read, and the importer then gets the medium without a
    // record.
    std::optional<api::MediaMetaData> record;
    base::Result<SidecarMetadata> sidecar = GetMetadataFromJson(archives, item, json);
    if (!sidecar) {
      // The medium still goes in, without what its sidecar would have said.
      logger_.Error(
          base::Sprintf("failed to get metadata from json %s: %s", json, sidecar.error()));
      importer_.FailedImport(json);
    } else {
      // A sidecar with some unreadable keys is reported as failed, yet the record made from the
      // others is still used.
      if (!sidecar->skipped_keys.empty()) {
        logger_.Error(base::Sprintf("Skipped unreadable keys of json %s", json), "keys",
                      TextList(sidecar->skipped_keys));
        importer_.FailedImport(json);
      }
      record = std::move(sidecar->record);
    }
    if (logger_.Enabled(base::kLevelDebug)) {
      logger_.Debug("Adding match", "file", file_path, "json", json, "collections",
                    TextList(match.collections));
    }
    // Counted here and not at the top of the loop, so a skipped medium takes no number: after 5
    // imports the next one is number 6, whatever was skipped between them.
    BX_TRY(importer_.ImportTakeout(record, item, match.collections, ++processed_));
  }
  return base::Ok();
}

// Goes through what matching left in media_files_, where each medium's value lists the albums of
// the copies folded into it. Nothing is removed on the way, and the first importer error ends the
// loop.
base::Result<> GoogleTakeout::ProcessUnmatchedMedia() {
  for (const auto& [id, folded_albums] : media_files_) {
    BX_TRY(CheckContext());
    const FileInfo& medium = entries_[id];
    const std::string full_path = medium.FullPath();
    logger_.Debug("Adding unmatched media file", "file", full_path);
    std::vector<std::string> albums;
    // The album of the medium's own folder comes first, if it has one, then those of its copies.
    AddAlbum(albums, GetCollection(medium.file_path));
    // A medium folded from copies is in their albums too.
    for (const std::string& album : folded_albums) AddAlbum(albums, album);
    platform::LocalMediaItem item;
    item.LocalReference = full_path;
    item.Type = platform::MediaType(full_path);
    item.Name = medium.file_name();
    if (logger_.Enabled(base::kLevelDebug)) {
      logger_.Debug("Adding unmatched media file", "file", full_path, "collections",
                    TextList(albums));
    }
    // No sidecar was found, so there is no record to pass. The numbering goes on from the matched
    // media: after 8 of them the first one here is number 9.
    if (base::Result<> imported = importer_.ImportTakeout(std::nullopt, item, albums, ++processed_);
        !imported) {
      return base::Errorf("failed to import unmatched media file %s: %w", full_path,
                          imported.error());
    }
  }
  return base::Ok();
}

}  // namespace brendolax::takeout
