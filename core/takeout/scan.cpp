// Finding the archives under a path and sorting their entries into media,
// sidecars and album metadata.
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
#include "core/utils/clean_path.h"

namespace brendolax::takeout {

namespace {

// The archives under `path` in walk order: each folder's entries in byte order
// of their names. Only regular files count: a folder named like an archive is
// walked into.
base::Result<std::vector<std::string>> FindArchives(const std::string& path) {
  std::vector<std::string> archives;
  std::optional<base::Error> failure;
  const platform::WalkVisitor visitor{
      .file = [&](const std::string& file, const struct statx*) -> base::Result<> {
        if (failure) return *failure;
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

// Album files are read through the archive that is already open.
base::Result<AlbumInfo> ReadAlbum(TakeoutArchive& archive, uint64_t index) {
  return DecodeAlbumInfo(BX_TRY(archive.ReadMember(index, kMaxMetadataBytes)));
}

}  // namespace

base::Result<> GoogleTakeout::CheckContext() const {
  if (std::optional<base::Error> ended = ctx_.Err()) return *ended;
  return base::Ok();
}

base::Result<> GoogleTakeout::ProcessZips(ArchiveSet& archives, const std::string& path) {
  const std::vector<std::string> zips = BX_TRY(FindArchives(path));
  const auto count = static_cast<int64_t>(zips.size());
  logger_.Info(base::Sprintf("Found %d ZIP files to process", count));
  std::vector<std::string> unsupported;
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

base::Result<> GoogleTakeout::ProcessZip(ArchiveSet& archives, const std::string& zip_path,
                                         std::vector<std::string>& unsupported) {
  logger_.Info(base::Sprintf("zip is %s", zip_path));
  TakeoutArchive* archive = BX_TRY(archives.Open(zip_path));
  const std::vector<std::string>& names = archive->names();
  for (uint64_t index = 0; index < names.size(); ++index) {
    BX_TRY(CheckContext());
    const std::string& name = names[index];
    if (name.ends_with('/')) continue;  // a folder
    if (!IsSafeEntryName(name)) {
      logger_.Warn("Skipping entry with an unsafe name", "file", name, "zipFile", zip_path);
      continue;
    }
    FileInfo info{platform::BaseName(name), name, zip_path, kFileTypeMedium};
    const std::string base_name = GetBaseName(name);
    FileInfos& group = files_by_base_name_[base_name];
    logger_.Debug("processing file", "file", name, "zipFile", zip_path, "baseName", base_name);
    if (info.file_name.starts_with('.')) {
      logger_.Debug("Skipping hidden file", "file", name);
      continue;
    }
    if (Extension(name) == ".json") {
      if (IsAlbumMetadataName(info.file_name)) {
        base::Result<AlbumInfo> album = ReadAlbum(*archive, index);
        if (!album) {
          // A damaged album file costs its album's name: the album's media still go in.
          logger_.Error(
              base::Sprintf("failed to get album info from json %s: %s", name, album.error()));
          importer_.FailedImport(info.FullPath());
          continue;
        }
        albums_[EntryFolder(name)] = *std::move(album);
        continue;
      }
      info.file_type = kFileTypeSidecar;
      group.json_files.push_back(info);
      json_files_.push_back(std::move(info));
    } else if (platform::MediaType(name) == platform::kMediaTypeNone) {
      unsupported.push_back(info.FullPath());
    } else {
      group.media_files.push_back(info);
      std::string full_path = info.FullPath();
      media_files_.insert_or_assign(std::move(full_path), MediaFileInfo{std::move(info), {}});
    }
  }
  return base::Ok();
}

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
