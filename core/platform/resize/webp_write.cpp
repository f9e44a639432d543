/*
 * Converts an image to 8-bit RGBA, encodes it in memory and places the result at a path. WriteWebP
 * prepares the folder and the output file first, then calls Encode, writes the bytes and commits.
 * Commit comes last, so a return before it leaves the target unplaced. The two stages are timed
 * and logged separately.
 */
#include "core/platform/resize/webp_write.h"

#include <glib.h>
#include <webp/encode.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/base/format.h"
#include "core/platform/paths.h"
#include "core/platform/resize/output_file.h"
#include "core/platform/resize/raster.h"
#include "core/utils/srgb8.h"
#include "core/utils/vips_init.h"

namespace brendolax::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct WebPBytes {
  // libwebp allocated the buffer, so it must go back through WebPFree and not through delete or
  // g_free.
  std::unique_ptr<uint8_t, decltype(&WebPFree)> data{nullptr, &WebPFree};
  size_t size = 0;
};

// The whole file, built in memory.
base::Result<WebPBytes> Encode(const vips::VImage& image, float quality) {
  if (image.is_null()) return base::Error("the image is empty");
  try {
    vips::VImage rgba = utils::ToSRGB8(image);
    // The encoder reads four bytes per pixel, so a three-band image gains a constant opaque alpha.
    if (rgba.bands() == 3) rgba = rgba.bandjoin_const({255});
    size_t size = 0;
    // libvips hands over memory from GLib's allocator, and this pointer frees it on every way out,
    // exceptions included.
    const std::unique_ptr<void, decltype(&g_free)> pixels(rgba.write_to_memory(&size), &g_free);
    WebPBytes out;
    uint8_t* encoded = nullptr;
    // The stride is in bytes: the rows are packed, so a width of 100 gives 400.
    out.size = WebPEncodeRGBA(static_cast<const uint8_t*>(pixels.get()), rgba.width(),
                              rgba.height(), rgba.width() * 4, quality, &encoded);
    // Taken over before the size check, so the buffer has an owner on the failure path as well.
    out.data.reset(encoded);
    if (out.size == 0) {
      return base::Errorf("libwebp could not encode a %dx%d image", rgba.width(), rgba.height());
    }
    return out;
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to read the image's pixels", e);
  }
}

}  // namespace

base::Result<> WriteWebP(const std::string& path, const vips::VImage& image,
                         const base::Logger& logger, float quality) {
  const auto start = Clock::now();
  const std::string dir = std::filesystem::path(path).parent_path().string();
  if (!dir.empty()) {
    if (auto made = MakeDirectories(dir, 0755); !made) {
      return base::Errorf("mkdir: %w", made.error());
    }
  }
  // Created before the encode, so a target that can't be written fails before time is spent on
  // compression.
  auto file = OutputFile::Create(path, 0666);
  if (!file) return base::Errorf("create %s: %w", path, file.error());
  logger.Debug("preparing file done", "path", path, "duration", Clock::now() - start);

  const auto encode_start = Clock::now();
  auto encoded = Encode(image, quality);
  if (!encoded) return base::Errorf("webp encode: %w", encoded.error());
  if (auto written = file->Write({encoded->data.get(), encoded->size}); !written) {
    return base::Errorf("webp encode: %w", written.error());
  }
  if (auto placed = file->Commit(); !placed)
    return base::Errorf("create %s: %w", path, placed.error());
  logger.Debug("done webp encode", "path", path, "duration", Clock::now() - encode_start);
  return base::Ok();
}

}  // namespace brendolax::platform
