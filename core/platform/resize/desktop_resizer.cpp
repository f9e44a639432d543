#include "core/platform/resize/desktop_resizer.h"

#include "core/base/format.h"
#include "core/platform/paths.h"
#include "core/platform/readers/original_reader.h"
#include "core/platform/readers/zip_path.h"
#include "core/platform/resize/ffmpeg_resize.h"
#include "core/platform/resize/head.h"
#include "core/platform/resize/thumbnail.h"
#include "core/platform/tools/vips.h"
#include "core/utils/process/media_module.h"

namespace brendolax::platform {

namespace {

// The tool's words for a source that is not there.
bool NamesMissingSource(const base::Error& err) {
  const std::string& text = err.Message();
  return text.find("does not exist") != std::string::npos ||
         text.find("No such file or directory") != std::string::npos;
}

// The photo as libvips reads it. A file is opened through the reader only to fail
// early and clearly when it cannot be read; libvips then reads it by its path, so that it
// may seek and map it.
base::Result<PhotoSource> OpenPhoto(PlatformOriginalReader& originals, const std::string& path) {
  auto reader = originals.GetOriginalReader(path);
  if (!reader) {
    return base::Errorf("couldn't get original reader for %s: %w", path, reader.error());
  }
  const CloseOnExit close{**reader};
  if (!IsZipMemberPath(path)) return BX_MEDIA(platform::PhotoSource::File)(path);
  // The tool cannot open a member, and a member's stream cannot seek: it is read once,
  // whole, for every setting.
  auto bytes = ReadAll(**reader);
  if (!bytes) return base::Errorf("couldn't get original reader for %s: %w", path, bytes.error());
  return BX_MEDIA(platform::PhotoSource::Bytes)(std::move(*bytes));
}

// One tool run per setting.
base::Result<> ResizeWithVips(const base::Context& ctx, const std::string& path,
                              const ResizeSettingList& settings) {
  for (const ResizeSetting& s : settings.Items) {
    if (auto err = ctx.Err()) return *err;
    const base::Result<> run =
        VIPSResize(ctx, path, s.Width, s.Height, s.Width == s.Height, s.TargetPath, s.Quality);
    if (run) continue;
    // A killed tool says nothing about the file.
    if (auto err = ctx.Err()) return *err;
    if (NamesMissingSource(run.error())) {
      return base::Errorf("couldn't resize non-existing file: %s: %w", path, run.error());
    }
    return run.error();
  }
  return base::Ok();
}

}  // namespace

base::Result<> DesktopResizer::ResizeWithTools(const base::Context& ctx, const std::string& path,
                                               const ResizeSettingList& settings,
                                               const base::Error& in_process) const {
  const base::Result<> vips = ResizeWithVips(ctx, path, settings);
  if (vips || ctx.Err() || NamesMissingSource(vips.error())) return vips;
  logger_.Warn("vipsthumbnail failed too, using ffmpeg instead", "uri", path, "err", vips.error());
  const base::Result<> ffmpeg = FFmpegResize(ctx, path, settings);
  if (ffmpeg) return ffmpeg;
  if (auto err = ctx.Err()) return *err;
  return base::Errorf("couldn't decode image %s: no decoder reads it: %s; %s; %w", path,
                      in_process.Message(), vips.error().Message(), ffmpeg.error());
}

base::Result<> DesktopResizer::ResizeAll(const base::Context& ctx, const std::string& path,
                                         const ResizeSettingList& settings) {
  logger_.Debug("resizing", "uri", path, "format", FileType(path), "settings", settings.String());
  if (settings.Size() == 0) return base::Error("no resize settings provided");
  // A size the tool would refuse too ("bad geometry"): no output of the list is made.
  for (const ResizeSetting& s : settings.Items) {
    if (s.Width <= 0 && s.Height <= 0) {
      return base::Errorf("no size to scale to: %dx%d", s.Width, s.Height);
    }
  }
  const PhotoSource photo = BX_TRY(OpenPhoto(reader_, path));
  for (const ResizeSetting& s : settings.Items) {
    if (auto err = ctx.Err()) return *err;
    auto image = BX_MEDIA(platform::RenderThumbnail)(photo, s);
    if (!image) {
      if (IsZipMemberPath(path)) {
        return base::Errorf("couldn't decode image %s: %w", path, image.error());
      }
      logger_.Warn("in-process resize failed, using vipsthumbnail instead", "uri", path, "width",
                   s.Width, "height", s.Height, "target", s.TargetPath, "err", image.error());
      // Every setting again, those already written included: one way makes the whole set.
      return ResizeWithTools(ctx, path, settings, image.error());
    }
    BX_TRY(BX_MEDIA(platform::WriteThumbnail)(s, *image));
  }
  return base::Ok();
}

}  // namespace brendolax::platform
