// How long brendolax-cli takes to come up on a library that is already migrated: the command tasks,
// whose run opens the library, the platform and the facade and closes them again, against sqlite3
// answering one query on the same database file; and the command status with the fake of the
// service answering on loopback, against ffmpeg -version alone (status asks ffmpeg and ffprobe
// for theirs) and against both of those asked at once.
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

// Starts the first `count` of ffmpeg and ffprobe at once, each with -version, and waits for
// them; true when each ran and printed its version.
bool RunToolVersions(int count) {
  struct Tool {
    std::string name, out;
  };
  std::vector<Tool> tools = {{"ffmpeg", ""}, {"ffprobe", ""}};
  tools.resize(static_cast<size_t>(count));
  std::vector<brendolax::exec::Cmd> runs;
  for (Tool& tool : tools) {
    runs.emplace_back(tool.name, std::vector<std::string>{tool.name, "-version"});
    runs.back().standard_output = &tool.out;
  }
  bool ok = true;
  for (brendolax::exec::Cmd& run : runs) ok = run.Start().has_value() && ok;
  for (brendolax::exec::Cmd& run : runs) ok = run.Wait().has_value() && ok;
  for (const Tool& tool : tools) ok = ok && tool.out.starts_with(tool.name + " version");
  return ok;
}

// status against ffmpeg -version alone (tools 1), and against ffmpeg and ffprobe started at
// once (tools 2): the two runs status waits for, so the least it can take. Where starting a
// program is dear, two starts at once take markedly longer than one.
void BM_StatusAgainstToolVersions(benchmark::State& state) {
  brendolax::cli::testing::LocalFakeService service;
  brendolax::base::testing::TempFolder folder;
  const std::vector<std::string> status = {"status", "--directory", folder.Join("data"),
                                           "--environment", "LOCAL"};
  const int tools = static_cast<int>(state.range(0));
  const brendolax::cli::testing::CliResult first = RunCli(status);
  if (first.status != 0 || first.out.find("brendolax-server\t\t✅") == std::string::npos) {
    return state.SkipWithError("status did not reach the fake service");
  }
  if (!RunToolVersions(tools)) return state.SkipWithError("ffmpeg or ffprobe did not run");
  brendolax::bench::PeerRatio ratio;
  for (auto _ : state) {
    ratio.Round([&] { RunCli(status); }, [&] { RunToolVersions(tools); });
  }
  ratio.Report(state);
}
BENCHMARK(BM_StatusAgainstToolVersions)
    ->ArgName("tools")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

}  // namespace
