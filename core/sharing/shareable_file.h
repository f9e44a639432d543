// A file of one medium that the operating system's share sheet can take: the
// cached representation or the content reference itself where one serves,
// otherwise a private decrypted copy in the cache folder that Finish removes.
// Each copy is its own: two preparations of one medium never share a file.
//
//   ShareableFiles files(parts, media, core.cache_dir(), write_video);
//   auto file = files.GetShareableFile(id, "1920le");
//   ... hand file->Path to the sheet ...
//   file->Finish();
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/cache/filesystem.h"
#include "core/db/queries/medium.h"
#include "core/library/library_services.h"
#include "core/library/media_services.h"

namespace brendolax::sharing {

class ShareableFile {
 public:
  ShareableFile(std::string path, int64_t size, bool should_delete)
      : Path(std::move(path)), Size(size), should_delete_(should_delete) {}

  // Removes the file when it was written for this share; leaves any other
  // alone.
  void Finish();
  bool should_delete() const { return should_delete_; }

  std::string Path;
  int64_t Size = 0;

 private:
  bool should_delete_ = false;
};

// The folder inside the cache folder that holds the private copies; the cache
// empties it with its own entries.
inline constexpr std::string_view kShareFolder = cache::kShareCopyFolder;

class ShareableFiles {
 public:
  // Writes representation `rep` of the video, decrypted, into `target`.
  using VideoWriter =
      std::function<base::Result<>(const base::Context &ctx, const db::Medium &medium,
                                   std::string_view rep, const std::string &target)>;

  ShareableFiles(const library::LibraryServices &parts, const library::MediaServices &media,
                 std::string cache_dir, VideoWriter write_video)
      : parts_(parts),
        media_(media),
        cache_dir_(std::move(cache_dir)),
        write_video_(std::move(write_video)) {}

  // Not cancellable: the copy is small next to the share that follows.
  base::Result<ShareableFile> GetShareableFile(int64_t media_id, std::string_view rep);

 private:
  base::Result<ShareableFile> Get(int64_t media_id, std::string_view rep);
  base::Result<ShareableFile> Photo(const db::Medium &medium, std::string_view rep);
  base::Result<ShareableFile> CopyOriginal(const db::Medium &medium);
  base::Result<ShareableFile> Video(const db::Medium &medium, std::string_view rep);
  // A new private copy, created empty (mode 0600) under a name no other copy
  // holds, in the share folder, which is made (mode 0700) when missing.
  base::Result<std::string> CopyPath(const db::Medium &medium);

  library::LibraryServices parts_;
  library::MediaServices media_;
  std::string cache_dir_;
  VideoWriter write_video_;
};

}  // namespace brendolax::sharing
