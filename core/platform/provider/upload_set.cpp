// The upload set of one medium: the three image sizes rendered with one host call, the
// original, and the video of a live or motion photo.
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "core/base/format.h"
#include "core/cache/key.h"
#include "core/platform/live_photo/live_photo.h"
#include "core/platform/provider/provider.h"
#include "core/platform/readers/file_reader.h"
#include "core/utils/image/image_size.h"
#include "core/utils/path_error.h"

namespace brendolax::platform {

using base::Errorf;
using base::Result;

namespace {

// Largest first, so that a resizer can derive each later size from the one before.
struct RenderedRep {
  // Does triple duty as the cache key's representation, the input to the size calculation and the
  // reader's key in the upload set.
  std::string_view name;
  std::string_view open_failure;
};
// Each format takes the local reference for %s and then the opening error for %w, the order in
// which GetAllImageRepresentationReader passes them.
constexpr std::array<RenderedRep, 3> kRenderedReps = {{
    {"1920le", "failed to get medium representation for %s: %w"},
    {"250h", "failed to get 250h representation for %s: %w"},
    {"150sq", "failed to get 150sq representation for %s: %w"},
}};

// A folder of the iOS live-photo copies, which lie beside the cache's own folders.
Result<> MakeFolder(const std::string& path) {
  // A folder left by an earlier call gives EEXIST and counts as success. Only the last path
  // component is created, so the parent must already exist.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
    return utils::PathError("mkdir", path, errno);
  return base::Ok();
}

}  // namespace

// Takes over `original`: for a video it is closed, since only preview images are rendered from the
// local reference; for other media it goes into the returned set. On success the caller owns the
// set's open readers; on failure they are closed here.
Result<UploadSet> Provider::GetAllImageRepresentationReader(const base::Context& ctx,
                                                            db::Medium* medium,
                                                            media::ReadCloserWithSizePtr original) {
  const std::string& local_reference = RequireLocalReference(medium);
  UploadSet set;
  // Run on the spot as a lambda, so that an early return from a step, including one inside BX_TRY,
  // still reaches the closing code below.
  Result<> built = [&]() -> Result<> {
    auto record = medium->GetMetaData();
    if (!record)
      return Errorf("failed to get metadata for %s: %w", local_reference, record.error());
    // A successful call can still hold no record, which must be ruled out before the width and
    // height are read.
    if (!*record)
      return Errorf("failed to get metadata for %s: %w", local_reference,
                    base::Error("no metadata record"));

    ResizeSettingList settings;
    for (const RenderedRep& rep : kRenderedReps) {
      const std::string path = cache_->Reference(cache::NewPhotoRepKey(rep.name, medium->id));
      const utils::ImageSize size = BX_TRY(utils::CalculateWidthHeight(
          static_cast<int>((*record)->width), static_cast<int>((*record)->height), rep.name));
      BX_TRY(MakeCacheFolderFor(path));
      // Items keep the order of kRenderedReps, because the loop that opens the rendered files
      // pairs the two by index.
      settings.Items.push_back({size.width, size.height, kRepresentationQuality, path});
    }
    if (medium->type == kMediaTypeVideo) {
      BX_TRY(RunHostTask(ctx, platform_->GetVideoPreview(local_reference, settings)));
    } else {
      if (!original) return Errorf("no open original of %s to upload", local_reference);
      BX_TRY(RunHostTask(ctx, platform_->ScaleMediaAll(local_reference, settings)));
      // Moving empties `original`, so the check after the lambda does not close a reader that the
      // set now owns.
      set["orig"] = std::move(original);
    }

    if (medium->type == kMediaTypeLiveOrMotionPhoto) BX_TRY(AddLivePhotoVideos(ctx, *medium, set));
    if (medium->type == kMediaTypePhoto) {
      // Reads the original through the set, so it must come after the handover above. An empty
      // result is no error: the photo goes up without a live_web entry.
      media::ReadCloserWithSizePtr video =
          BX_TRY(ExtractEmbeddedMotionPhotoVideo(ctx, *medium, **record, *set["orig"]));
      if (video) set["live_web"] = std::move(video);
    }

    for (size_t i = 0; i < kRenderedReps.size(); ++i) {
      auto reader = NewFileReader(settings.Items[i].TargetPath);
      if (!reader) return Errorf(kRenderedReps[i].open_failure, local_reference, reader.error());
      set[std::string(kRenderedReps[i].name)] = std::move(*reader);
    }
    return base::Ok();
  }();
  if (original) (void)original->Close();
  if (!built) {
    // Covers a failure halfway: if 1920le opened but 250h did not, the 1920le reader is closed
    // here along with the original and any live video.
    for (auto& [name, reader] : set) {
      if (reader) (void)reader->Close();
    }
    return built.error();
  }
  return set;
}

// Adds live_orig, the video as found, and live_web, its transcoded form. An iOS host supplies both
// from the library asset; elsewhere they come from a sidecar file, and without one the set stays
// as it was. Entries added before a failure remain in `set` for the caller to close.
Result<> Provider::AddLivePhotoVideos(const base::Context& ctx, const db::Medium& medium,
                                      UploadSet& set) {
  const std::string& local_reference = *medium.local_reference;
  if (auto* ios = dynamic_cast<IOSPlatform*>(platform_.get())) {
    const std::string dir = BX_TRY(platform_->CacheDirectory());
    const std::string web_dir = dir + "/live_web";
    // For medium 42 this is live_web/42.mp4 under the host's cache directory.
    const std::string web_path = fmt::format("{}/{}.mp4", web_dir, medium.id);
    if (auto made = MakeFolder(web_dir); !made) {
      return Errorf("failed to create live web cache dir for %s: %w", local_reference,
                    made.error());
    }
    if (auto run = RunHostTask(ctx, ios->TranscodeLivePhotoVideoH264AAC(local_reference, web_path,
                                                                        kLiveVideoMegabits));
        !run) {
      return Errorf("failed to transcode live photo video for %s: %w", local_reference,
                    run.error());
    }
    auto web = NewPathReadCloserSizer(web_path);
    if (!web)
      return Errorf("failed to open transcoded live photo video for %s: %w", local_reference,
                    web.error());
    set["live_web"] = std::move(*web);

    const std::string orig_dir = dir + "/live_orig";
    const std::string orig_path = fmt::format("{}/{}.mov", orig_dir, medium.id);
    if (auto made = MakeFolder(orig_dir); !made) {
      return Errorf("failed to create live orig cache dir for %s: %w", local_reference,
                    made.error());
    }
    if (auto copied = ios->CopyLivePhotoVideoToPath(local_reference, orig_path); !copied) {
      return Errorf("failed to copy live photo video for %s: %w", local_reference, copied.error());
    }
    // This reader deletes the copy on Release, whereas the PathReadCloserSizer used for live_web
    // only closes its file.
    auto copy = NewIosCopyingReader(local_reference, orig_path);
    if (!copy)
      return Errorf("failed to open copied live photo video for %s: %w", local_reference,
                    copy.error());
    set["live_orig"] = std::move(*copy);
    return base::Ok();
  }

  const std::optional<std::string> sidecar = FindLivePhotoSidecarVideoByFilename(local_reference);
  if (!sidecar) return base::Ok();
  logger_.Debug("detected live photo sidecar video", "photo", local_reference, "video", *sidecar);
  auto orig = NewPathReadCloserSizer(*sidecar);
  if (!orig)
    return Errorf("failed to open live photo sidecar video for %s: %w", local_reference,
                  orig.error());
  set["live_orig"] = std::move(*orig);
  const std::string web_path = cache_->Reference(cache::NewPhotoRepKey("live_web", medium.id));
  // Folder and transcoding errors share one result and so one message; a failed folder skips the
  // transcoding.
  Result<> transcoded = MakeCacheFolderFor(web_path);
  if (transcoded) {
    transcoded = RunHostTask(ctx, platform_->TranscodeOriginalVideoH264AAC(*sidecar, web_path, 0, 0,
                                                                           kLiveVideoMegabits));
  }
  if (!transcoded) {
    return Errorf("failed to transcode live photo sidecar video for %s: %w", local_reference,
                  transcoded.error());
  }
  auto web = NewPathReadCloserSizer(web_path);
  if (!web)
    return Errorf("failed to open transcoded live photo sidecar video for %s: %w", local_reference,
                  web.error());
  set["live_web"] = std::move(*web);
  return base::Ok();
}

}  // namespace brendolax::platform
