// How long brendolax-cli takes to come up on a library that is already migrated: the command tasks,
// whose run opens the library, the platform and the facade and closes them again, against sqlite3
// answering one query on the same database file; and the command status with the fake of the
// service answering on loopback, against ffmpeg -version alone (status asks ffmpeg and ffprobe
// for theirs), and against both of those asked at once, which is what status waits for.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/peer_ratio.h"
#include "cli/testing/cli_process.h"
#include "core/base/testing/temp_folder.h"
#include "core/exec/cmd.h"

namespace {

namespace fs = std::filesystem;

using brendolax::cli::testing::RunCli;

// Runs the program; true when it ends well and its output starts with `expected`.
bool RunPeer(const std::vector<std::string>& argv, std::string_view expected) {
  std::string out;
  brendolax::exec::Cmd cmd(argv.front(), argv);
  cmd.standard_output = &out;
  return cmd.Run().has_value() && out.starts_with(expected);
}

void BM_TasksStartUpAgainstSqlite(benchmark::State& state) {
  brendolax::base::testing::TempFolder folder;
  const std::string dir = folder.Join("data");
  // The local environment: nothing is listening, so the offline answer comes at once.
  const std::vector<std::string> tasks = {"tasks", "--directory", dir, "--environment", "LOCAL"};
  const std::vector<std::string> sqlite = {"sqlite3", dir + "/data.sqlite", "select 1"};
  if (RunCli(tasks).status < 0 || !RunPeer(sqlite, "1\n")) {
    return state.SkipWithError("brendolax-cli did not make its library");
  }
  brendolax::bench::PeerRatio ratio;
  for (auto _ : state) {
    ratio.Round([&] { RunCli(tasks); }, [&] { RunPeer(sqlite, "1\n"); });
  }
  ratio.Report(state);
}
BENCHMARK(BM_TasksStartUpAgainstSqlite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

void BM_StatusAgainstFfmpegVersion(benchmark::State& state) {
  brendolax::cli::testing::LocalFakeService service;
  brendolax::base::testing::TempFolder folder;
  const std::vector<std::string> status = {"status", "--directory", folder.Join("data"),
                                           "--environment", "LOCAL"};
  const std::vector<std::string> ffmpeg = {"ffmpeg", "-version"};
  const brendolax::cli::testing::CliResult first = RunCli(status);
  if (first.status != 0 || first.out.find("brendolax-server\t\t✅") == std::string::npos) {
    return state.SkipWithError("status did not reach the fake service");
  }
  if (!RunPeer(ffmpeg, "ffmpeg version")) return state.SkipWithError("ffmpeg did not run");
  brendolax::bench::PeerRatio ratio;
  for (auto _ : state) {
    ratio.Round([&] { RunCli(status); }, [&] { RunPeer(ffmpeg, "ffmpeg version"); });
  }
  ratio.Report(state);
}
BENCHMARK(BM_StatusAgainstFfmpegVersion)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// The least status can take: both tools started at once and waited for, as status runs them.
// Where starting a program is dear, two starts at once take markedly longer than one.
void BM_StatusAgainstBothToolVersions(benchmark::State& state) {
  brendolax::cli::testing::LocalFakeService service;
  brendolax::base::testing::TempFolder folder;
  const std::vector<std::string> status = {"status", "--directory", folder.Join("data"),
                                           "--environment", "LOCAL"};
  const auto both_versions = [] {
    std::string ffmpeg_out, ffprobe_out;
    brendolax::exec::Cmd ffmpeg("ffmpeg", {"ffmpeg", "-version"});
    brendolax::exec::Cmd ffprobe("ffprobe", {"ffprobe", "-version"});
    ffmpeg.standard_output = &ffmpeg_out;
    ffprobe.standard_output = &ffprobe_out;
    const bool started = ffmpeg.Start().has_value() && ffprobe.Start().has_value();
    const bool ffmpeg_ran = ffmpeg.Wait().has_value();
    const bool ffprobe_ran = ffprobe.Wait().has_value();
    return started && ffmpeg_ran && ffprobe_ran && ffmpeg_out.starts_with("ffmpeg version") &&
           ffprobe_out.starts_with("ffprobe version");
  };
  if (RunCli(status).status != 0) return state.SkipWithError("status did not run");
  if (!both_versions()) return state.SkipWithError("ffmpeg or ffprobe did not run");
  brendolax::bench::PeerRatio ratio;
  for (auto _ : state) {
    ratio.Round([&] { RunCli(status); }, [&] { both_versions(); });
  }
  ratio.Report(state);
}
BENCHMARK(BM_StatusAgainstBothToolVersions)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

}  // namespace
