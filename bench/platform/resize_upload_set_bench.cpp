// The upload set of a photo ("1920le", "250h", "150sq" at quality 85) made in-process
// against running vipsthumbnail once per output, for a 12-megapixel JPEG and a HEIC of
// it. The inputs are made on the first run and kept in the temporary folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/format.h"
#include "core/base/io.h"
#include "core/exec/cmd.h"
#include "core/platform/resize/decode.h"
#include "core/platform/resize/resize_all.h"
#include "core/utils/image_size.h"
#include "core/utils/vips_init.h"
#include "quiet_logger.h"

namespace brendolax::platform {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

constexpr int kWidth = 4000, kHeight = 3000;

const fs::path& BenchDir() {
  static const fs::path dir = fs::temp_directory_path() / "bx-resize-bench";
  return dir;
}

// A photo-like picture: smooth colour gradients with fine grain, so that the JPEG
// codec has real work on every block.
base::Result<> MakeJpeg(const std::string& path) {
  BX_TRY(utils::InitVips());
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

struct Inputs {
  std::string jpeg, heic;
};

base::Result<Inputs> EnsureInputs() {
  const Inputs in{(BenchDir() / "photo-12mp.jpg").string(),
                  (BenchDir() / "photo-12mp.heic").string()};
  fs::create_directories(BenchDir());
  if (!fs::exists(in.jpeg)) BX_TRY(MakeJpeg(in.jpeg));
  if (!fs::exists(in.heic)) {
    auto made = exec::Command("heif-enc", {"-q", "80", in.jpeg, "-o", in.heic}).CombinedOutput();
    if (!made) return base::Errorf("heif-enc: %w", made.error());
  }
  return in;
}

// The settings the representation provider asks for.
std::vector<ResizeSetting> UploadSet(const fs::path& out) {
  std::vector<ResizeSetting> set;
  for (const char* name : {"1920le", "250h", "150sq"}) {
    const auto size = utils::CalculateWidthHeight(kWidth, kHeight, name).value();
    set.push_back({size.width, size.height, 85, (out / name / "photo.webp").string()});
  }
  return set;
}

base::Result<> InProcess(const std::string& source, std::string_view type,
                         const std::vector<ResizeSetting>& set) {
  base::FileReader in = BX_TRY(base::FileReader::Open(source));
  const VImage image = BX_TRY(ReadAndDecode(in, type, QuietLogger()));
  return ResizeAll({}, image, set, QuietLogger());
}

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

enum class Way { kInProcess, kVipsthumbnail };

void BM_UploadSet(benchmark::State& state, Way way, bool heic) {
  const auto inputs = EnsureInputs();
  if (!inputs) {
    state.SkipWithError(inputs.error().Message().c_str());
    return;
  }
  const std::string& source = heic ? inputs->heic : inputs->jpeg;
  const fs::path out = BenchDir() / (way == Way::kInProcess ? "out-in-process" : "out-tool");
  const std::vector<ResizeSetting> set = UploadSet(out);
  for (auto _ : state) {
    const auto done = way == Way::kInProcess ? InProcess(source, heic ? "heic" : "jpg", set)
                                             : WithVipsthumbnail(source, set);
    if (!done) {
      state.SkipWithError(done.error().Message().c_str());
      return;
    }
  }
}

BENCHMARK_CAPTURE(BM_UploadSet, jpeg_in_process, Way::kInProcess, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_UploadSet, jpeg_vipsthumbnail, Way::kVipsthumbnail, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_UploadSet, heic_in_process, Way::kInProcess, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_UploadSet, heic_vipsthumbnail, Way::kVipsthumbnail, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace brendolax::platform
