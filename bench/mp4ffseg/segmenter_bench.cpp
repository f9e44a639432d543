// Segmenting a 1 GB progressive MP4 (H.264 and AAC, a key frame every 2 s) into
// fragmented MP4, against ffmpeg's copy-remux of the same file to fragmented MP4 in the
// same run: throughput and peak resident memory of each.
//
// The input is made with ffmpeg on the first run and kept in the temporary folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/log.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/mp4ffseg/run.h"
#include "core/platform/mp4ffseg/testing/ffmpeg_clip.h"

namespace brendolax::mp4ffseg {
namespace {

namespace fs = std::filesystem;

constexpr int kPieceSeconds = 20;  // about 38 MB
constexpr int kLoops = 27;         // about 1 GB in all

// Makes the input once: a 20 s piece of noisy 640x360 video looped with stream copy.
const std::string& Input() {
  static const std::string path = [] {
    const fs::path dir = fs::temp_directory_path() / "brendolax_bench";
    const std::string input = (dir / "mp4ffseg_1g.mp4").string();
    if (fs::exists(input)) return input;
    fs::create_directories(dir);
    const std::string piece = (dir / "mp4ffseg_piece.mp4").string();
    const std::string seconds = std::to_string(kPieceSeconds);
    auto made = RunFfmpeg({"-f",
                           "lavfi",
                           "-i",
                           "testsrc2=size=640x360:rate=25",
                           "-f",
                           "lavfi",
                           "-i",
                           "sine=frequency=300:sample_rate=48000",
                           "-t",
                           seconds,
                           "-vf",
                           "noise=alls=12:allf=t",
                           "-c:v",
                           "libx264",
                           "-preset",
                           "ultrafast",
                           "-qp",
                           "24",
                           "-g",
                           "50",
                           "-keyint_min",
                           "50",
                           "-sc_threshold",
                           "0",
                           "-pix_fmt",
                           "yuv420p",
                           "-c:a",
                           "aac",
                           "-b:a",
                           "128k",
                           piece});
    if (made)
      made = RunFfmpeg({"-stream_loop", std::to_string(kLoops - 1), "-i", piece, "-c", "copy", "-f",
                        "mp4", input + ".part"});
    if (!made) {
      std::fprintf(stderr, "cannot make the input: %s\n", made.error().Message().c_str());
      std::exit(1);
    }
    fs::rename(input + ".part", input);
    fs::remove(piece);
    return input;
  }();
  return path;
}

// The peak resident size of this process since the last reset, in KiB.
long PeakRssKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return 0;
}

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_SegmentOneGigabyte(benchmark::State& state) {
  const std::string input = Input();
  base::testing::TempFolder out;
  long peak = 0;
  size_t segments = 0;
  for (auto _ : state) {
    ResetPeakRss();
    auto stream = FileReadSeeker::Open(input);
    auto result = stream ? RunWithLogger(*stream, out.Join("rep"), 5, base::DefaultLogger())
                         : base::Result<std::vector<Segment>>(stream.error());
    if (!result) {
      state.SkipWithError(result.error().Message().c_str());
      return;
    }
    segments = result->size();
    peak = std::max(peak, PeakRssKib());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(input)));
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024;
  state.counters["files"] = static_cast<double>(segments);
}

void BM_FfmpegFragmentedRemuxOneGigabyte(benchmark::State& state) {
  const std::string input = Input();
  base::testing::TempFolder out;
  long peak = 0;
  for (auto _ : state) {
    // The report is printed at the info level.
    auto report =
        RunFfmpeg({"-v", "info", "-benchmark", "-i", input, "-c", "copy", "-f", "mp4", "-movflags",
                   "frag_keyframe+empty_moov+default_base_moof", out.Join("fragmented.mp4")});
    if (!report) {
      state.SkipWithError(report.error().Message().c_str());
      return;
    }
    // ffmpeg's -benchmark report ends with "bench: maxrss=<KiB>kB".
    if (const size_t at = report->find("maxrss="); at != std::string::npos) {
      peak = std::max(peak, std::stol(report->substr(at + 7)));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(input)));
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024;
}

BENCHMARK(BM_SegmentOneGigabyte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegFragmentedRemuxOneGigabyte)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace brendolax::mp4ffseg
