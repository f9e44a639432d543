/*
 * Generates small real media files, clips with ffmpeg and JPEGs with libvips. Both makers report
 * failure as false, so a test can decide what a missing tool means.
 */
#include "core/platform/testing/media_fixtures.h"

#include <vector>

#include "core/exec/cmd.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::platform::testing {

bool MakeClip(const std::string& path, bool with_audio, const std::vector<std::string>& metadata) {
  std::vector<std::string> args = {"-v",    "error", "-f",
                                   "lavfi", "-i",    "testsrc=size=64x48:rate=10:duration=0.5"};
  // Inputs must precede the output options, so the optional sound is added before the tags and the
  // codec.
  if (with_audio) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=duration=0.5"});
  for (const std::string& tag : metadata) args.insert(args.end(), {"-metadata", tag});
  // Lets the muxer keep tag names it does not know.
  if (!metadata.empty()) args.insert(args.end(), {"-movflags", "use_metadata_tags"});
  args.insert(args.end(), {"-c:v", "mpeg4", "-y", path});
  return exec::Command("/usr/bin/ffmpeg", std::move(args)).Run().has_value();
}

bool MakeJpeg(const std::string& path, int width, int height) {
  if (!utils::InitVips()) return false;
  try {
    // A gradient, so that scaling and cropping have something to keep.
    const vips::VImage xy = vips::VImage::xyz(width, height);
    const vips::VImage red = xy[0] * (255.0 / width);
    const vips::VImage green = xy[1] * (255.0 / height);
    // The third band is a constant 128, derived from red to get the same size. libvips computes
    // the pixels on saving, so the save belongs inside the try.
    red.bandjoin(green).bandjoin(red * 0 + 128).cast(VIPS_FORMAT_UCHAR).jpegsave(path.c_str());
    return true;
  } catch (const vips::VError&) {
    return false;
  }
}

}  // namespace brendolax::platform::testing
