/*
 * Makes a chain of WebP files from one decoded image: the first setting is scaled from the image
 * itself, and that in-memory result, not the encoded file, is the source of the later ones. Square
 * settings pass through a content crop before scaling; the others are scaled whole. The settings
 * run strictly in order, and the first error or ended context stops the run.
 */
#include "core/platform/resize/resize_all.h"

#include <algorithm>
#include <chrono>

#include "core/base/format.h"
#include "core/platform/resize/raster.h"
#include "core/platform/resize/scale.h"
#include "core/platform/resize/smart_crop.h"
#include "core/platform/resize/webp_write.h"
#include "core/utils/vips_init.h"

namespace brendolax::platform {

namespace {

using Clock = std::chrono::steady_clock;
using vips::VImage;

// Turns the context's optional error into a Result, so that BX_TRY can leave the caller with it.
base::Result<> Alive(const base::Context& ctx) {
  if (auto err = ctx.Err()) return *err;
  return base::Ok();
}

float ClampedQuality(int quality) { return static_cast<float>(std::clamp(quality, 0, 100)); }

// 0x0 counts as square as well, so it goes to the crop search and is reported from there.
bool IsSquare(const ResizeSetting& s) { return s.Width == s.Height; }

// The best region of the setting's aspect in `image`.
base::Result<CropRect> FindCropFor(const base::Context& ctx, const VImage& image,
                                   const ResizeSetting& setting) {
  // The search is not given the context, so it is tested on both sides: a cancellation during the
  // search takes effect only once the search returns.
  BX_TRY(Alive(ctx));
  auto crop = FindBestCrop(image, setting.Width, setting.Height);
  if (!crop) {
    return base::Errorf("couldn't find crop for %dx%d: %w", setting.Width, setting.Height,
                        crop.error());
  }
  BX_TRY(Alive(ctx));
  return *crop;
}

// A view of the region, sharing the image's pixels.
base::Result<VImage> Region(const VImage& image, const CropRect& crop) {
  try {
    return image.extract_area(crop.left, crop.top, crop.width, crop.height);
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to cut the crop", e);
  }
}

// `width` and `height` serve only the error text; the file takes its size from `image`.
base::Result<> Write(const ResizeSetting& setting, const VImage& image, int width, int height,
                     const base::Logger& logger) {
  auto written = WriteWebP(setting.TargetPath, image, logger, ClampedQuality(setting.Quality));
  if (!written) {
    return base::Errorf("couldn't write %dx%d scaled image to %s: %w", width, height,
                        setting.TargetPath, written.error());
  }
  return base::Ok();
}

// The first setting, from the decoded image; gives the first output.
base::Result<VImage> MakeFirst(const base::Context& ctx, const VImage& image,
                               const ResizeSetting& setting, const base::Logger& logger) {
  auto start = Clock::now();
  VImage source = image;
  if (IsSquare(setting)) {
    const CropRect crop = BX_TRY(FindCropFor(ctx, image, setting));
    source = BX_TRY(Region(image, crop));
    logger.Debug("first smart crop done", "duration", Clock::now() - start);
    // Restarted so that the resize duration logged below leaves out the crop.
    start = Clock::now();
  }
  // The smaller of the two ratios wins, so the output can fall short of the setting on one side:
  // 400x300 into 200x100 scales by 1/3 and gives 133x100.
  const utils::ImageSize target =
      ComputeTargetSize(source.width(), source.height(), setting.Width, setting.Height);
  BX_TRY(Alive(ctx));
  const VImage first = BX_TRY(LanczosResize(source, target.width, target.height));
  logger.Debug("done first resize", "duration", Clock::now() - start);
  BX_TRY(Alive(ctx));
  BX_TRY(Write(setting, first, target.width, target.height, logger));
  // A context that ended during the write still fails the call, although the file is already in
  // place.
  BX_TRY(Alive(ctx));
  return first;
}

// A later setting, from the first output.
base::Result<> MakeLater(const base::Context& ctx, const VImage& first,
                         const ResizeSetting& setting, const base::Logger& logger) {
  VImage source = first;
  if (IsSquare(setting)) {
    const auto crop_start = Clock::now();
    const CropRect crop = BX_TRY(FindCropFor(ctx, first, setting));
    logger.Debug("smart crop done", "duration", Clock::now() - crop_start);
    const auto sub_start = Clock::now();
    source = BX_TRY(Region(first, crop));
    logger.Debug("subimage done", "duration", Clock::now() - sub_start);
  }
  BX_TRY(Alive(ctx));
  const auto start = Clock::now();
  // The setting's width plays no part here: a 192x144 first output at height 25 becomes 33 wide,
  // even if 34 was asked for. A height of 0 or less gives an empty image without an error, and the
  // write then reports it.
  const VImage scaled = BX_TRY(ResizeToHeight(source, setting.Height));
  BX_TRY(Alive(ctx));
  logger.Debug("resize done", "duration", Clock::now() - start);
  return Write(setting, scaled, setting.Width, setting.Height, logger);
}

}  // namespace

base::Result<> ResizeAll(const base::Context& ctx, const VImage& image,
                         std::span<const ResizeSetting> settings, const base::Logger& logger) {
  // Must come before the first libvips operation, and runs even for an empty list.
  BX_TRY(utils::InitVips());
  if (image.is_null()) return base::Error("no image to resize");
  // Filled in the first round, before a later setting reads it; an empty list leaves it null and
  // succeeds without writing.
  VImage first;
  for (size_t i = 0; i < settings.size(); ++i) {
    BX_TRY(Alive(ctx));
    if (i == 0) {
      first = BX_TRY(MakeFirst(ctx, image, settings[0], logger));
    } else {
      BX_TRY(MakeLater(ctx, first, settings[i], logger));
    }
  }
  return base::Ok();
}

}  // namespace brendolax::platform
