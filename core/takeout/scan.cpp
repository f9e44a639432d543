// Finding the archives under a path and sorting their entries into media,
// sidecars and album metadata.
#include <memory>
#include <optional>

#include "core/base/format.h"
#include "core/platform/directory_walk.h"
#include "core/platform/media_type.h"
#include "core/platform/paths.h"
#include "core/takeout/album_info.h"
#include "core/takeout/entry_names.h"
#include "core/takeout/google_takeout.h"
#include "core/takeout/log_text.h"
#include "core/takeout/names.h"
#include "core/takeout/records.h"
#include "core/utils/text/clean_path.h"

namespace brendolax::takeout {

namespace {

// Album files are read through the archive that is already open.
base::Result<AlbumInfo> ReadAlbum(TakeoutArchive& archive, uint64_t index) {
  return DecodeAlbumInfo(BX_TRY(archive.ReadMember(index, kMaxMetadataBytes)));
}

}  // namespace

// Each folder's entries in byte order of their names. Only regular files count: a folder named
// like an archive is walked into.
base::Result<std::vector<std::string>> FindTakeoutArchives(const std::string& path) {
  std::vector<std::string> archives;
  // Holds the first error of the walk, because the failed callback has no result to return it in.
  // The next file callback returns it, and the check after the walk catches an error that no file
  // followed.
  std::optional<base::Error> failure;
  const platform::WalkVisitor visitor{
      .file = [&](const std::string& file, const struct statx*) -> base::Result<> {
        if (failure) return *failure;
        // The name is tested first, so only files named like an archive are looked at more
        // closely.
        if (IsTakeoutArchiveName(platform::BaseName(file)) && platform::IsRegularFile(file)) {
          archives.push_back(utils::CleanPath(file));
        }
        return base::Ok();
      },
      .failed =
          [&](const std::string&, const base::Error& error) {
            if (!failure) failure = error;
          }};
  BX_TRY(platform::WalkDirectory(path, visitor));
  if (failure) return *failure;
  return archives;
}

base::Result<> GoogleTakeout::CheckContext() const {
  // Asked before each archive and each entry, so a cancelled run stops between two entries instead
  // of finishing a large archive.
  if (std::optional<base::Error> ended = ctx_.Err()) return *ended;
  return base::Ok();
}

// Scans the archives in the order FindTakeoutArchives gives. An error from ProcessZip ends the
// scan at once, and what earlier archives added to the members stays there. A path without
// archives is no error.
base::Result<> GoogleTakeout::ProcessZips(ArchiveSet& archives, const std::string& path) {
  const std::vector<std::string> zips = BX_TRY(FindTakeoutArchives(path));
  const auto count = static_cast<int64_t>(zips.size());
  logger_.Info(base::Sprintf("Found %d ZIP files to process", count));
  std::vector<std::string> unsupported;
  // Counts from 1 because the number is also shown: three archives run from 1/3 to 3/3.
  for (int64_t i = 1; i <= count; ++i) {
    BX_TRY(CheckContext());
    const std::string& zip = zips[i - 1];
    importer_.SetTakeoutProgress(
        i, count, base::Sprintf("Scanning ZIP file %d/%d: %s", i, count, platform::BaseName(zip)));
    BX_TRY(ProcessZip(archives, zip, unsupported));
  }
  logger_.Info(base::Sprintf("Unsupported: %s", TextList(unsupported)));
  return base::Ok();
}

// Sorts one archive's entries by kind. Sidecars and media are appended to entries_, and their
// positions go into the group of their base name and into json_files_ or media_files_; album
// metadata goes to albums_ alone. The groups are shared by all archives, so a sidecar can meet a
// medium from another one. Failing to open the archive is returned as an error, while a damaged
// album file is only reported.
base::Result<> GoogleTakeout::ProcessZip(ArchiveSet& archives, const std::string& zip_path,
                                         std::vector<std::string>& unsupported) {
  logger_.Info(base::Sprintf("zip is %s", zip_path));
  TakeoutArchive* archive = BX_TRY(archives.Open(zip_path));
  // Shared by every entry of the archive.
  const auto shared_zip_path = std::make_shared<const std::string>(zip_path);
  const bool debug = logger_.Enabled(base::kLevelDebug);
  // An upper bound, since folders and skipped entries count too.
  entries_.reserve(entries_.size() + archive->Count());
  for (uint64_t index = 0; index < archive->Count(); ++index) {
    BX_TRY(CheckContext());
    const std::string_view name = archive->Name(index);
    if (name.ends_with('/')) continue;  // a folder
    // Has to come before the name is split: the code below and FullPath both take the name as it
    // is stored.
    if (!IsSafeEntryName(name)) {
      logger_.Warn("Skipping entry with an unsafe name", "file", name, "zipFile", zip_path);
      continue;
    }
    // A safe name has no empty element: its last one follows the last "/".
    const std::string_view file_name = name.substr(name.rfind('/') + 1);
    // Cutting at the first dot brings a medium and its sidecar together: "photo.jpg" and
    // "photo.jpg.json" both give "photo".
    const std::string_view base_name = file_name.substr(0, file_name.find('.'));
    // lower_bound yields the group or the place where it belongs, so inserting needs no second
    // search and a key string is built only for a new name. The group is made before the entry's
    // kind is known, so both of its lists may stay empty.
    auto group = files_by_base_name_.lower_bound(base_name);
    if (group == files_by_base_name_.end() || group->first != base_name) {
      group = files_by_base_name_.emplace_hint(group, std::string(base_name), FileInfos{});
    }
    if (debug) {
      logger_.Debug("processing file", "file", name, "zipFile", zip_path, "baseName", base_name);
    }
    // Looks at the last element only: a visible file in a folder whose name starts with a dot is
    // still taken.
    if (file_name.starts_with('.')) {
      logger_.Debug("Skipping hidden file", "file", name);
      continue;
    }
    const auto add_entry = [&](int64_t type) {
      // The position returned is the entry's id from here on, so entries_ may only grow at its
      // end; moving entries would make the stored ids name others. For "A/b.jpg" the file name
      // starts at 7 - 5 = 2.
      entries_.push_back(FileInfo{std::string(name), shared_zip_path, type,
                                  static_cast<uint32_t>(name.size() - file_name.size())});
      return static_cast<EntryId>(entries_.size() - 1);
    };
    if (Extension(name) == ".json") {
      // Tested before the entry is recorded, so that album metadata does not enter the list of
      // sidecars.
      if (IsAlbumMetadataName(file_name)) {
        base::Result<AlbumInfo> album = ReadAlbum(*archive, index);
        if (!album) {
          // A damaged album file costs its album's name: the album's media still go in.
          logger_.Error(
              base::Sprintf("failed to get album info from json %s: %s", name, album.error()));
          importer_.FailedImport(zip_path + "/" + std::string(name));
          continue;
        }
        // GetCollection looks albums up by this folder key. A later metadata file with the same
        // key replaces the earlier one, even across archives.
        albums_[EntryFolder(name)] = *std::move(album);
        continue;
      }
      const EntryId sidecar = add_entry(kFileTypeSidecar);
      group->second.json_files.push_back(sidecar);
      json_files_.push_back(sidecar);
    } else if (platform::MediaType(name) == platform::kMediaTypeNone) {
      unsupported.push_back(zip_path + "/" + std::string(name));
    } else {
      const EntryId medium = add_entry(kFileTypeMedium);
      group->second.media_files.push_back(medium);
      // A name listed twice in one archive is one medium: the first entry stands for it.
      media_files_.insert_or_assign(medium, std::vector<std::string>{});
    }
  }
  return base::Ok();
}

// Gives complete answers only after the scan, since an album's metadata may come after its media
// or in a later archive. An album with an empty name counts as no album.
std::optional<std::string> GoogleTakeout::GetCollection(std::string_view entry_path) const {
  const auto album = albums_.find(EntryFolder(entry_path));
  const std::string_view name =
      album == albums_.end() ? std::string_view() : std::string_view(album->second.name);
  if (logger_.Enabled(base::kLevelDebug)) {
    logger_.Debug(base::Sprintf("Collection for %s is %s", entry_path, name));
  }
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

}  // namespace brendolax::takeout
