#include "core/platform/resize/desktop_resizer.h"

#include <algorithm>

#include "core/base/format.h"
#include "core/platform/paths.h"
#include "core/platform/readers/original_reader.h"
#include "core/platform/readers/zip_path.h"
#include "core/platform/resize/decode.h"
#include "core/platform/resize/resize_all.h"
#include "core/platform/tools/vips.h"

namespace brendolax::platform {

namespace {

constexpr const char* kTool = "vipsthumbnail";

bool Lists(const std::vector<std::string>& formats, std::string_view name) {
  return std::find(formats.begin(), formats.end(), name) != formats.end();
}

// The tool's words for a source that is not there; a run that fails so is no reason to
// give up the tool for the whole file type.
bool NamesMissingSource(const base::Error& err) {
  const std::string& text = err.Message();
  return text.find("does not exist") != std::string::npos ||
         text.find("No such file or directory") != std::string::npos;
}

}  // namespace

DesktopResizer::DesktopResizer(base::Logger logger, bool vips_available,
                               std::unordered_set<std::string> fallback_types,
                               PlatformOriginalReader& reader)
    : logger_(std::move(logger)),
      vips_available_(vips_available),
      reader_(reader),
      fallback_types_(std::move(fallback_types)) {}

bool DesktopResizer::UsesFallback(const std::string& file_type) const {
  std::lock_guard lock(mu_);
  return fallback_types_.contains(file_type);
}

void DesktopResizer::MarkFallback(const std::string& file_type) {
  std::lock_guard lock(mu_);
  fallback_types_.insert(file_type);
}

base::Result<> DesktopResizer::ResizeAll(const base::Context& ctx, const std::string& path,
                                         const ResizeSettingList& settings) {
  const std::string file_type = FileType(path);
  logger_.Debug("resizing", "uri", path, "format", file_type, "settings", settings.String(),
                "vips available", vips_available_, "useVIPSFallbackForFileType",
                UsesFallback(file_type));
  if (settings.Size() == 0) return base::Error("no resize settings provided");
  if (!vips_available_ || UsesFallback(file_type) || IsZipMemberPath(path)) {
    return ResizeInProcess(ctx, path, file_type, settings);
  }
  return ResizeWithTool(ctx, path, file_type, settings);
}

base::Result<> DesktopResizer::ResizeInProcess(const base::Context& ctx, const std::string& path,
                                               const std::string& file_type,
                                               const ResizeSettingList& settings) {
  auto reader = reader_.GetOriginalReader(path);
  if (!reader) {
    return base::Errorf("couldn't get original reader for %s: %w", path, reader.error());
  }
  const CloseOnExit close{**reader};
  auto image = ReadAndDecode(**reader, file_type, logger_);
  if (!image) return base::Errorf("couldn't decode image %s: %w", path, image.error());
  if (auto err = ctx.Err()) return *err;
  return platform::ResizeAll(ctx, *image, settings.Items, logger_);
}

base::Result<> DesktopResizer::ResizeWithTool(const base::Context& ctx, const std::string& path,
                                              const std::string& file_type,
                                              const ResizeSettingList& settings) {
  for (const ResizeSetting& s : settings.Items) {
    if (auto err = ctx.Err()) return *err;
    const base::Result<> run =
        VIPSResize(ctx, path, s.Width, s.Height, s.Width == s.Height, s.TargetPath, s.Quality);
    if (run) continue;
    // A killed tool says nothing about the file type.
    if (auto err = ctx.Err()) return *err;
    if (NamesMissingSource(run.error())) {
      return base::Errorf("couldn't resize non-existing file: %s: %w", path, run.error());
    }
    logger_.Warn("vipsthumbnail resize failed, using in-process image processing instead", "uri",
                 path, "width", s.Width, "height", s.Height, "target", s.TargetPath, "err",
                 run.error());
    MarkFallback(file_type);
    // Every setting again, those the tool already wrote included: one decoder makes the
    // whole set.
    return ResizeAll(ctx, path, settings);
  }
  return base::Ok();
}

std::unique_ptr<DesktopResizer> NewDesktopResizer(const base::Context& ctx, base::Logger logger,
                                                  PlatformOriginalReader& reader) {
  std::unordered_set<std::string> fallback;
  bool available = false;
  const ToolRun version = CallVips(ctx, kTool, {"--version"});
  if (!version.error) {
    logger.Info("vipsthumbnail not available, always using fallback ", "stdout",
                version.standard_output, "stderr", version.standard_error, "err",
                version.error.error());
  } else if (auto formats = VipsGetSupportedFormats(ctx); !formats) {
    logger.Warn("could not get supported formats from vipsthumbnail, always using fallback " +
                formats.error().Message());
  } else if (formats->empty()) {
    logger.Warn("vipsthumbnail does not support any formats, always using fallback");
  } else {
    available = true;
    std::string names;
    for (const std::string& f : *formats) names += (names.empty() ? "" : ", ") + f;
    logger.Info("vipsthumbnail available", "version", version.standard_output, "supported_formats",
                names);
    if (!Lists(*formats, "heic")) fallback.insert({"heic", "heif"});
    if (!Lists(*formats, "webp")) fallback.insert("webp");
  }
  return std::make_unique<DesktopResizer>(std::move(logger), available, std::move(fallback),
                                          reader);
}

}  // namespace brendolax::platform
