/*
 * Opens local originals and finds or makes single representations of a medium. A request for a
 * path takes the first that applies: the original itself, the file already in the cache, or a new
 * render that the host writes straight to the cache path. A render is checked on disk before it is
 * entered in the cache, so a failed one is never recorded. The reader request builds on the path
 * request, except for a photo's original, which goes through the original reader. RunHostTask and
 * MakeCacheFolderFor also serve the upload steps.
 */
#include "core/platform/provider/provider.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/base/format.h"
#include "core/base/stop.h"
#include "core/cache/cache_files.h"
#include "core/cache/key.h"
#include "core/platform/readers/file_reader.h"
#include "core/utils/image/image_size.h"
#include "core/utils/run/async_task.h"

namespace brendolax::platform {

using base::Errorf;
using base::Result;

Provider::Provider(std::shared_ptr<cache::AccessCache> cache, std::shared_ptr<Platform> platform,
                   std::shared_ptr<PlatformOriginalReader> original_reader, base::Logger logger)
    : cache_(std::move(cache)),
      platform_(std::move(platform)),
      original_reader_(std::move(original_reader)),
      logger_(std::move(logger)) {}

Result<> RunHostTask(const base::Context& ctx, Result<AsyncTaskPtr> task) {
  // The task is a by-value parameter, so callers can pass the platform call directly and the task
  // stays alive until Run returns.
  if (!task) return task.error();
  return utils::NewAsyncTaskWrapper(ctx, **task).Run();
}

Result<media::ReadCloserWithSizePtr> Provider::GetOriginalReader(
    const std::string& local_reference) {
  return original_reader_->GetOriginalReader(local_reference);
}

Result<int64_t> Provider::GetOriginalSize(const std::string& local_reference) {
  media::ReadCloserWithSizePtr reader =
      BX_TRY(original_reader_->GetOriginalReader(local_reference));
  const int64_t size = reader->Size();
  (void)reader->Close();
  return size;
}

const std::string& Provider::RequireLocalReference(const db::Medium* medium) {
  if (medium == nullptr || !medium->local_reference) {
    base::StopProgram("media item is nil or localReference is nil");
  }
  return *medium->local_reference;
}

Result<> MakeCacheFolderFor(const std::string& path) {
  return cache::files::MakePrivateDirs(std::filesystem::path(path).parent_path().string());
}

Result<std::string> Provider::GetImageRepresentationPath(const base::Context& ctx,
                                                         std::string_view rep,
                                                         const db::Medium* medium) {
  const std::string& local_reference = RequireLocalReference(medium);
  logger_.Debug("called GetImageRepresentationPath", "rep", rep, "mediaItem", medium->id,
                "localReference", local_reference);
  const bool is_video = medium->type == kMediaTypeVideo;
  if ((rep == "orig" || rep == "1920le") && !is_video) return local_reference;

  const cache::Key key = cache::NewPhotoRepKey(rep, medium->id);
  const std::string path = cache_->Reference(key);
  // This lookup comes before the size calculation, which refuses names such as "live_web". That
  // order is what lets a cached live video be returned while a missing one is an error.
  if (cache_->Has(key)) return path;

  int width = 0;
  int height = 0;
  // The first test covers a record that cannot be read, the second a medium that has none. Both
  // leave 0x0, from which "150sq" still gets 250x250 while "250h" and "1920le" ask the host for
  // 0x0.
  if (auto record = medium->GetMetaData(); record && *record) {
    width = static_cast<int>((*record)->width);
    height = static_cast<int>((*record)->height);
  }
  const utils::ImageSize size = BX_TRY(utils::CalculateWidthHeight(width, height, rep));
  logger_.Debug("calculated width and height", "width", size.width, "height", size.height);

  BX_TRY(MakeCacheFolderFor(path));
  ResizeSettingList settings{{{size.width, size.height, kRepresentationQuality, path}}};
  if (is_video) {
    BX_TRY(RunHostTask(ctx, platform_->GetVideoPreview(local_reference, settings)));
  } else {
    auto task = platform_->ScaleMediaAll(local_reference, settings);
    // A task that cannot be created is reported with the requested size and quality; a task that
    // fails while running returns its own error.
    if (!task) {
      return Errorf("error scaleOriginalMedia %s (%dx%d,smartcrop=%t,quality:%d): %w",
                    local_reference, size.width, size.height, rep == "150sq",
                    kRepresentationQuality, task.error());
    }
    BX_TRY(RunHostTask(ctx, std::move(task)));
  }

  // A task that reports success may still have left no file or an empty one, so both are ruled out
  // before the cache records the render.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return Errorf("error resizing media validation %s -> %s: %w", local_reference, path,
                  base::Error(std::strerror(errno)));
  }
  if (st.st_size == 0) {
    return Errorf("error resizing media validation %s -> %s: %w", local_reference, path,
                  base::Error("empty file"));
  }
  // The host already wrote to the key's own path; this call is what enters the file in the access
  // table.
  BX_TRY(cache_->MoveFileIntoCache(path, key));
  return path;
}

Result<media::ReadCloserWithSizePtr> Provider::GetImageRepresentationReader(
    const base::Context& ctx, std::string_view rep, const db::Medium* medium) {
  const std::string& local_reference = RequireLocalReference(medium);
  // "1920le" of a photo does not come this way: its path is the local reference, which is then
  // opened as a file.
  if (rep == "orig" && medium->type != kMediaTypeVideo)
    return original_reader_->GetOriginalReader(local_reference);
  const std::string path = BX_TRY(GetImageRepresentationPath(ctx, rep, medium));
  return BX_TRY(NewPathReadCloserSizer(path));
}

}  // namespace brendolax::platform
