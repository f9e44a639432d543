// The upload set of a photo ("1920le", "250h", "150sq" at quality 85) made in-process by
// the desktop resizer against running vipsthumbnail once per output, for a 12-megapixel
// JPEG, a HEIC of it and a small JPEG, timed in turns. The inputs are made on the first run and
// kept in the temporary folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "core/base/format.h"
#include "core/exec/cmd.h"
#include "core/platform/readers/original_reader.h"
#include "core/platform/resize/desktop_resizer.h"
#include "core/utils/image/image_size.h"
#include "core/utils/image/vips_init.h"
#include "quiet_logger.h"

namespace brendolax::platform {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

struct Size {
  int width, height;
};
constexpr Size kTwelveMegapixel = {4000, 3000};
constexpr Size kSmall = {640, 480};

const fs::path& BenchDir() {
  static const fs::path dir = fs::temp_directory_path() / "bx-resize-bench";
  return dir;
}

// A photo-like picture: smooth colour gradients with fine grain, so that the JPEG
// codec has real work on every block.
base::Result<> MakeJpeg(const std::string& path, Size size) {
  BX_TRY(utils::InitVips());
  const int kWidth = size.width, kHeight = size.height;
  try {
    const VImage xyz = VImage::xyz(kWidth, kHeight);
    const VImage x = xyz[0], y = xyz[1];
    const VImage r = x * (200.0 / kWidth) + 30;
    const VImage g = y * (180.0 / kHeight) + 40;
    const VImage b = ((x + y) * (3.1416 / 700)).sin() * 80 + 120;
    const VImage grain = VImage::gaussnoise(kWidth, kHeight, VImage::option()->set("sigma", 12.0));
    (r.bandjoin(g).bandjoin(b) + grain)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .jpegsave(path.c_str(), VImage::option()->set("Q", 90));
    return base::Ok();
  } catch (const vips::VError& e) {
    return utils::VipsError("failed to make the benchmark photo", e);
  }
}

struct Input {
  std::string path;
  Size size;
};

enum class Source { kJpeg, kHeic, kSmallJpeg };

base::Result<Input> EnsureInput(Source photo) {
  fs::create_directories(BenchDir());
  const std::string jpeg = (BenchDir() / "photo-12mp.jpg").string();
  if (!fs::exists(jpeg)) BX_TRY(MakeJpeg(jpeg, kTwelveMegapixel));
  if (photo == Source::kJpeg) return Input{jpeg, kTwelveMegapixel};
  if (photo == Source::kSmallJpeg) {
    const std::string small = (BenchDir() / "photo-small.jpg").string();
    if (!fs::exists(small)) BX_TRY(MakeJpeg(small, kSmall));
    return Input{small, kSmall};
  }
  const std::string heic = (BenchDir() / "photo-12mp.heic").string();
  if (!fs::exists(heic)) {
    auto made = exec::Command("heif-enc", {"-q", "80", jpeg, "-o", heic}).CombinedOutput();
    if (!made) return base::Errorf("heif-enc: %w", made.error());
  }
  return Input{heic, kTwelveMegapixel};
}

// The settings the representation provider asks for.
std::vector<ResizeSetting> UploadSet(const fs::path& out, Size size) {
  std::vector<ResizeSetting> set;
  for (const char* name : {"1920le", "250h", "150sq"}) {
    const auto rep = utils::CalculateWidthHeight(size.width, size.height, name).value();
    set.push_back({rep.width, rep.height, 85, (out / name / "photo.webp").string()});
  }
  return set;
}

// Opens the originals as the desktop does.
class Originals final : public PlatformOriginalReader {
 public:
  base::Result<media::ReadCloserWithSizePtr> GetOriginalReader(const std::string& path) override {
    return OpenOriginal(path);
  }
};

// One tool run per setting, with the arguments the tool path passes.
base::Result<> WithVipsthumbnail(const std::string& source, const std::vector<ResizeSetting>& set) {
  for (const ResizeSetting& s : set) {
    fs::create_directories(fs::path(s.TargetPath).parent_path());
    std::vector<std::string> args = {source};
    if (s.Width == s.Height) args.insert(args.end(), {"--smartcrop", "attention"});
    args.insert(args.end(), {"-s", base::Sprintf("%dx%d", s.Width, s.Height), "-o",
                             base::Sprintf("%s[Q=%d]", s.TargetPath, s.Quality)});
    auto out = exec::Command("vipsthumbnail", args).CombinedOutput();
    if (!out) return base::Errorf("vipsthumbnail: %w", out.error());
  }
  return base::Ok();
}

void BM_UploadSetAgainstVipsthumbnail(benchmark::State& state, Source photo) {
  const auto input = EnsureInput(photo);
  if (!input) return state.SkipWithError(input.error().Message().c_str());
  const std::string& source = input->path;
  const ResizeSettingList ours{UploadSet(BenchDir() / "out-in-process", input->size)};
  const std::vector<ResizeSetting> tools = UploadSet(BenchDir() / "out-tool", input->size);
  Originals originals;
  DesktopResizer resizer(QuietLogger(), originals);
  bench::PeerRatio ratio;
  base::Result<> made, peer;
  for (auto _ : state) {
    ratio.Round([&] { made = resizer.ResizeAll({}, source, ours); },
                [&] { peer = WithVipsthumbnail(source, tools); });
    if (!made) return state.SkipWithError(made.error().Message().c_str());
    if (!peer) return state.SkipWithError(peer.error().Message().c_str());
  }
  ratio.Report(state);
}

BENCHMARK_CAPTURE(BM_UploadSetAgainstVipsthumbnail, jpeg, Source::kJpeg)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_UploadSetAgainstVipsthumbnail, heic, Source::kHeic)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_UploadSetAgainstVipsthumbnail, small_jpeg, Source::kSmallJpeg)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace brendolax::platform
