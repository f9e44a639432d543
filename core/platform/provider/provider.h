// The representation provider: turns one local medium into its named representations
// for display, caching and upload. It renders nothing itself: images and video frames
// come from the host, written straight into their cache paths; live-photo sidecars and
// the video inside a motion photo are found here. It keeps no state between calls and
// takes no lock, so many threads may call one provider at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/api/media_metadata.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/cache/access_cache.h"
#include "core/db/queries/medium.h"
#include "core/media/read_closer_with_size.h"
#include "core/platform/host_interfaces.h"
#include "core/platform/platform.h"
#include "core/platform/records.h"

namespace brendolax::platform {

// Every render asks for this encoder quality.
inline constexpr int kRepresentationQuality = 85;
// Live and motion photo videos are transcoded at this rate, unscaled.
inline constexpr int kLiveVideoMegabits = 4;
// A non-seekable original is searched for a motion-photo video through an in-memory
// copy of at most this many bytes.
inline constexpr int64_t kMaxMotionPhotoSearchCopy = int64_t{40} << 20;

// The upload set: open readers by representation name; the caller owns and closes them.
using UploadSet = std::unordered_map<std::string, media::ReadCloserWithSizePtr>;

class Provider {
 public:
  Provider(std::shared_ptr<cache::AccessCache> cache, std::shared_ptr<Platform> platform,
           std::shared_ptr<PlatformOriginalReader> original_reader, base::Logger logger);

  base::Result<media::ReadCloserWithSizePtr> GetOriginalReader(const std::string& local_reference);
  // The original's size in bytes; the opening error when it cannot be opened.
  base::Result<int64_t> GetOriginalSize(const std::string& local_reference);

  // The file of one representation. "orig" and "1920le" of a photo or live photo are
  // the original itself; everything else is the cached file, rendered on a miss (a hit
  // costs one file-system lookup and leaves the access table alone; an empty leftover
  // file is no hit and is rendered again). "live_web" and
  // "live_orig" are only returned when cached. A missing medium or local reference
  // stops the program.
  base::Result<std::string> GetImageRepresentationPath(const base::Context& ctx,
                                                       std::string_view rep,
                                                       const db::Medium* medium);
  // "orig" of a photo or live photo opens the original; anything else opens the path
  // that GetImageRepresentationPath gives.
  base::Result<media::ReadCloserWithSizePtr> GetImageRepresentationReader(const base::Context& ctx,
                                                                          std::string_view rep,
                                                                          const db::Medium* medium);
  // The upload set. The three image sizes are rendered afresh with one host call; a
  // photo or live photo adds `original` as "orig", a live photo its video, a photo the
  // video inside it when it is a motion photo (the medium's type then becomes 2). A
  // video's set has no "orig", and its `original` is closed. On failure every reader
  // collected, `original` included, is closed.
  base::Result<UploadSet> GetAllImageRepresentationReader(const base::Context& ctx,
                                                          db::Medium* medium,
                                                          media::ReadCloserWithSizePtr original);
  // The service's metadata record of a local video.
  base::Result<api::MediaMetaData> GetVideoMetaData(const base::Context& ctx,
                                                    const LocalMediaItem& item);

  // Delete what an upload left in the cache; the first failure ends the operation.
  base::Result<> ReleasePhotoUploadRepresentations(int64_t id, std::string_view file_name);
  base::Result<> ReleaseVideoUploadRepresentations(int64_t id, std::string_view file_name);
  base::Result<> ReleaseAllMediaKeys(const base::Context& ctx, int64_t id);

 private:
  // The video inside a motion photo as the reader to upload for "live_web", or none for
  // a plain photo. `original` is back at its start afterwards.
  base::Result<media::ReadCloserWithSizePtr> ExtractEmbeddedMotionPhotoVideo(
      const base::Context& ctx, db::Medium& medium, const api::MediaMetaData& record,
      media::ReadCloserWithSize& original);
  base::Result<media::ReadCloserWithSizePtr> CacheMotionPhotoVideo(
      const base::Context& ctx, db::Medium& medium, const api::MediaMetaData& record,
      media::ReadCloserWithSize& original);
  base::Result<> AddLivePhotoVideos(const base::Context& ctx, const db::Medium& medium,
                                    UploadSet& set);
  base::Result<> DeleteKeys(std::span<const cache::Key> keys);
  // The medium's local reference; a missing medium or reference stops the program.
  static const std::string& RequireLocalReference(const db::Medium* medium);

  std::shared_ptr<cache::AccessCache> cache_;
  std::shared_ptr<Platform> platform_;
  std::shared_ptr<PlatformOriginalReader> original_reader_;
  base::Logger logger_;
};

// Makes the cache folder that `path` lies in: the host writes straight into the cache.
base::Result<> MakeCacheFolderFor(const std::string& path);

// Runs a host task under the caller's context; a failure to create it is returned as
// it comes.
base::Result<> RunHostTask(const base::Context& ctx, base::Result<AsyncTaskPtr> task);

}  // namespace brendolax::platform
