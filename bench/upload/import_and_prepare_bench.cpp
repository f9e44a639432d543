// The work an upload does on the machine itself, against the standard tools doing the
// same in the same run: hashing a 1 GiB file for its import (xxhsum and sha1sum), the
// preparation of a video (the same ffmpeg transcode run alone), and the CPU one
// 12-megapixel photo costs to import, render and seal.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/crypto/hash.h"
#include "core/exec/cmd.h"
#include "core/platform/readers/file_reader.h"
#include "core/platform/testing/media_fixtures.h"
#include "core/upload/sealed_source.h"
#include "core/upload/testing/upload_fixture.h"
#include "core/upload/video_preparation.h"
#include "peer.h"

namespace brendolax::bench {
namespace {

namespace fs = std::filesystem;

// CPU seconds of this process and of its finished children (the tools).
double CpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

// Both hashes of the import, one pass each over the file, as the import reads it.
void BM_ImportHashing(benchmark::State& state) {
  const std::string& file = LargeFile();
  double shortest = 0;
  for (auto _ : state) {
    shortest = ShortestRun(shortest, [&] {
      auto reader = platform::NewPathReadCloserSizer(file);
      auto xxh3 = crypto::XxHash3Reader(**reader);
      (void)(*reader)->Reset();
      auto sha1 = crypto::Sha1HashReader(**reader);
      benchmark::DoNotOptimize(xxh3);
      benchmark::DoNotOptimize(sha1);
    });
  }
  const double tools = SecondsOfCommand("xxhsum -H3 " + file + " && sha1sum " + file);
  state.counters["GB_per_s"] = static_cast<double>(kLargeFileSize) / shortest / 1e9;
  if (tools > 0) state.counters["vs_xxhsum_sha1sum"] = tools / shortest;
}
BENCHMARK(BM_ImportHashing)->Iterations(3)->Unit(benchmark::kMillisecond);

// Transcode, segments and parts of a 10-second 1080p clip, with its three stills.
void BM_VideoPreparation(benchmark::State& state) {
  upload::testing::UploadFixture f;
  const std::string path = f.media_dir() + "/bench.mp4";
  if (!upload::testing::MakeVideo(path, 10, 1920, 1080)) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  const int64_t id = f.AddWaiting(path, 1);
  if (!f.Import(id)) {
    state.SkipWithError("import failed");
    return;
  }
  db::Medium medium = f.Row(id);
  double shortest = 0;
  for (auto _ : state) {
    const std::string work = f.data_dir() + "/work";
    fs::create_directories(work);
    shortest = ShortestRun(shortest, [&] {
      auto source = f.service().PrepareUploadSource(id, path);
      auto stills = f.provider().GetAllImageRepresentationReader(base::Context(), &medium, nullptr);
      auto prepared = upload::PrepareVideo(base::Context(), f.log().logger(), medium, work,
                                           f.platform(), source->Reader());
      if (!stills || !prepared) state.SkipWithError("the preparation failed");
    });
    fs::remove_all(work);
  }
  const double alone = SecondsOfCommand(
      "ffmpeg -v error -i " + path +
      " -map 0:v:0 -map 0:a:0? -c:v h264 -profile:v high -level 4.0 -pix_fmt yuv420p -b:v 4M"
      " -c:a aac -b:a 128k -movflags +faststart -y /tmp/bx_bench_transcode.mp4");
  std::remove("/tmp/bx_bench_transcode.mp4");
  state.counters["seconds"] = shortest;
  if (alone > 0) state.counters["vs_ffmpeg_alone"] = alone / shortest;
}
BENCHMARK(BM_VideoPreparation)->Iterations(2)->Unit(benchmark::kMillisecond);

// The CPU (this process and the tools it ran) that one 12-megapixel photo costs, by step.
void BM_PhotoCpu(benchmark::State& state) {
  upload::testing::UploadFixture f;
  const std::string base_photo = f.data_dir() + "/12mp.jpg";
  if (!platform::testing::MakeJpeg(base_photo, 4000, 3000)) {
    state.SkipWithError("vips could not make the photo");
    return;
  }
  double import_cpu = 0, render_cpu = 0, seal_cpu = 0;
  int photos = 0;
  const crypto::Bytes key(32, 3);
  for (auto _ : state) {
    // Each photo its own content, so that the import finds no duplicate.
    const std::string path = f.media_dir() + "/p" + std::to_string(photos) + ".jpg";
    fs::copy_file(base_photo, path);
    std::ofstream(path, std::ios::app) << photos;
    const int64_t id = f.AddWaiting(path, 0);

    double start = CpuSeconds();
    if (!f.Import(id)) state.SkipWithError("import failed");
    import_cpu += CpuSeconds() - start;

    db::Medium medium = f.Row(id);
    auto original = platform::NewPathReadCloserSizer(path);
    start = CpuSeconds();
    auto set = f.provider().GetAllImageRepresentationReader(base::Context(), &medium,
                                                            *std::move(original));
    render_cpu += CpuSeconds() - start;
    if (!set) {
      state.SkipWithError(set.error().Message().c_str());
      break;
    }
    start = CpuSeconds();
    for (auto& [rep, reader] : *set) {
      auto sealed = upload::SealedSource::Seal(base::Context(), std::move(reader), key);
      benchmark::DoNotOptimize(sealed);
    }
    seal_cpu += CpuSeconds() - start;
    ++photos;
  }
  state.counters["import_cpu_s"] = import_cpu / photos;
  state.counters["render_cpu_s"] = render_cpu / photos;
  state.counters["seal_cpu_s"] = seal_cpu / photos;
}
BENCHMARK(BM_PhotoCpu)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::bench
