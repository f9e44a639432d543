/*
 * Turns a photo and a size setting into an encoded image, and separately puts that image on disk.
 * RenderThumbnail settles the saver, opens the source and checks which loader libvips would choose
 * before it scales anything, so unwanted formats are refused without decoding. Scaling and
 * encoding then run as one libvips pipeline into a memory buffer. WriteThumbnail takes that buffer
 * later, so rendering never touches the target path.
 */
#include "core/platform/resize/thumbnail.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "core/base/format.h"
#include "core/platform/paths.h"
#include "core/platform/resize/output_file.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::platform {

namespace {

using vips::VImage;

// The loaders of the photo formats, by libvips's nickname without its "_source".
constexpr std::array<std::string_view, 6> kPhotoLoaders = {"jpegload", "pngload",  "gifload",
                                                           "tiffload", "webpload", "heifload"};

constexpr mode_t kOutputFolderMode = 0700;
constexpr mode_t kOutputFileMode = 0666;

// The loader libvips would pick for the source, when it is one of the photo loaders.
base::Result<> CheckPhotoLoader(const vips::VSource& source) {
  const char* loader = vips_foreign_find_load_source(source.get_source());
  if (!loader) {
    // libvips gathers messages in a shared error buffer; clearing it keeps this one out of a
    // later, unrelated error.
    vips_error_clear();
    return base::Error("not an image libvips can load");
  }
  const char* nickname = vips_nickname_find(g_type_from_name(loader));
  std::string_view name = nickname ? nickname : loader;
  // A nickname such as "jpegload_source" becomes "jpegload"; without the suffix, find gives npos
  // and the name stays whole.
  name = name.substr(0, name.find("_source"));
  if (std::ranges::find(kPhotoLoaders, name) == kPhotoLoaders.end()) {
    return base::Errorf("%s is not a photo loader", name);
  }
  return base::Ok();
}

// The saver's option string for the target: its extension and the quality.
base::Result<std::string> SaverFor(const ResizeSetting& setting) {
  const std::string extension = std::filesystem::path(setting.TargetPath).extension().string();
  if (extension.empty()) return base::Errorf("no image format for %s", setting.TargetPath);
  // A target "a.jpg" with quality 120 gives ".jpg[Q=100]".
  return base::Sprintf("%s[Q=%d]", extension, std::clamp(setting.Quality, 0, 100));
}

}  // namespace

PhotoSource PhotoSource::File(std::string path) {
  PhotoSource photo;
  photo.path_ = std::move(path);
  return photo;
}

PhotoSource PhotoSource::Bytes(std::vector<uint8_t> bytes) {
  PhotoSource photo;
  // Held through a shared pointer, so copies of the PhotoSource share one buffer.
  photo.bytes_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return photo;
}

base::Result<vips::VSource> PhotoSource::Open() const {
  BX_TRY(utils::InitVips());
  try {
    // The source points into the buffer without copying it, so the PhotoSource must outlive the
    // source and each image still reading from it. The test is on the pointer, so an empty vector
    // still counts as bytes.
    if (bytes_) return vips::VSource::new_from_memory(bytes_->data(), bytes_->size());
    return vips::VSource::new_from_file(path_.c_str());
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to open the photo", e);
  }
}

base::Result<EncodedImage> RenderThumbnail(const PhotoSource& photo, const ResizeSetting& setting) {
  if (setting.Width <= 0 && setting.Height <= 0) {
    return base::Errorf("no size to scale to: %dx%d", setting.Width, setting.Height);
  }
  const std::string saver = BX_TRY(SaverFor(setting));
  const vips::VSource source = BX_TRY(photo.Open());
  BX_TRY(CheckPhotoLoader(source));
  // A side left out is unbounded, as the tool reads "x250" and "1920x".
  const int width = setting.Width > 0 ? setting.Width : VIPS_MAX_COORD;
  const int height = setting.Height > 0 ? setting.Height : VIPS_MAX_COORD;
  // Equal sides are both above 0 here, since the check at the top has refused settings with
  // neither side.
  const VipsInteresting crop =
      setting.Width == setting.Height ? VIPS_INTERESTING_ATTENTION : VIPS_INTERESTING_NONE;
  try {
    const VImage scaled = VImage::thumbnail_source(
        source, width, VImage::option()->set("height", height)->set("crop", crop));
    EncodedImage out;
    void* data = nullptr;
    // libvips computes lazily, so most decoding happens in this call; damaged pixel data can throw
    // here and not at the load.
    scaled.write_to_buffer(saver.c_str(), &data, &out.size);
    out.data = {data, g_free};
    return out;
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to scale the photo", e);
  }
}

base::Result<> WriteThumbnail(const ResizeSetting& setting, const EncodedImage& image) {
  const std::string& target = setting.TargetPath;
  const std::string folder = std::filesystem::path(target).parent_path().string();
  base::Result<> written = folder.empty() ? base::Ok() : MakeDirectories(folder, kOutputFolderMode);
  if (written) {
    // The lambda gives BX_TRY a function of its own to return from, so a failed step ends up in
    // `written` and gets the message below.
    written = [&]() -> base::Result<> {
      OutputFile file = BX_TRY(OutputFile::Create(target, kOutputFileMode));
      BX_TRY(file.Write(image.Bytes()));
      return file.Commit();
    }();
  }
  if (!written) {
    return base::Errorf("couldn't write %dx%d scaled image to %s: %w", setting.Width,
                        setting.Height, target, written.error());
  }
  return base::Ok();
}

}  // namespace brendolax::platform
