// Scaling a 12-megapixel photo to the face detector's 640 × 640 input.
#include <benchmark/benchmark.h>

#include "core/utils/image/model_input.h"
#include "core/utils/image/vips_init.h"

namespace brendolax::utils {
namespace {

void BM_ResizeForML12MegapixelsTo640(benchmark::State& state) {
  if (!InitVips()) {
    state.SkipWithError("libvips did not start");
    return;
  }
  // Repeated identical operations would otherwise be answered from libvips's cache.
  vips_cache_set_max(0);
  // A decoded 4000 × 3000 photo: noise in memory, so that every run reads real pixels.
  const auto noise = [] { return vips::VImage::gaussnoise(4000, 3000); };
  const vips::VImage photo =
      noise()
          .bandjoin(noise())
          .bandjoin(noise())
          .cast(VIPS_FORMAT_UCHAR)
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
          .copy_memory();
  if (photo.bands() != 3) {
    state.SkipWithError("the photo is not RGB");
    return;
  }
  for (auto _ : state) {
    auto input = ResizeForML(photo, 640);
    if (!input) state.SkipWithError(input.error().Message().c_str());
    benchmark::DoNotOptimize(input);
  }
}
BENCHMARK(BM_ResizeForML12MegapixelsTo640)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brendolax::utils
