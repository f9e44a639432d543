// Finding the video of a motion photo at upload: the XMP stage reads one segment at the
// head of the photo, the header scan reads the whole file; the codec check walks only
// the box headers, so a long video costs no more than a short one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/platform/motion_photo/motion_photo_offset.h"
#include "core/platform/mp4ffseg/codecs.h"
#include "core/platform/mp4ffseg/read_seeker.h"
#include "core/platform/testing/motion_photo_fixtures.h"

namespace brendolax::platform {
namespace {

constexpr size_t kPhotoBytes = size_t{4} << 20;  // a phone photo with its video

std::vector<uint8_t> Photo(bool with_xmp, size_t video_bytes) {
  const std::vector<uint8_t> video = testing::MotionVideo({.total_size = video_bytes});
  const std::string xmp =
      with_xmp ? testing::MotionPhotoXmp("1", std::to_string(video.size())) : "";
  std::vector<uint8_t> image(kPhotoBytes - video.size(), 0x5A);  // stands for the image data
  image.insert(image.end(), video.begin(), video.end());
  return testing::JpegWithXmp(xmp, image);
}

void BM_MotionPhotoOffset(benchmark::State& state) {
  const std::vector<uint8_t> photo = Photo(state.range(0) == 1, size_t{1} << 20);
  for (auto _ : state) {
    mp4ffseg::BytesReadSeeker stream(photo);
    benchmark::DoNotOptimize(
        MotionPhotoVideoOffset(stream, "jpg", static_cast<int64_t>(photo.size())));
  }
  state.SetLabel(state.range(0) == 1 ? "xmp" : "header scan");
}
BENCHMARK(BM_MotionPhotoOffset)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The same walk over a file holding a short and a long video.
void BM_DetectAVCodecsLoose(benchmark::State& state) {
  const auto video_bytes = static_cast<size_t>(state.range(0)) << 20;
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bx-codecs-bench-" + std::to_string(state.range(0)) + ".mp4"))
                               .string();
  const std::vector<uint8_t> video = testing::MotionVideo({.total_size = video_bytes});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(video.data()),
             static_cast<std::streamsize>(video.size()));
  auto file = mp4ffseg::FileReadSeeker::Open(path);
  for (auto _ : state) {
    mp4ffseg::AVCodecs codecs;
    benchmark::DoNotOptimize(mp4ffseg::DetectAVCodecsLoose(*file, codecs));
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_DetectAVCodecsLoose)->Arg(1)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brendolax::platform
