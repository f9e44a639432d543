// How long brendolax-cli takes to come up on a library that is already migrated: the command tasks,
// whose run opens the library, the platform and the facade and closes them again, against sqlite3
// answering one query on the same database file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "cli/testing/cli_process.h"
#include "core/base/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using brendolax::cli::testing::RunCli;

bool RunSqlite(const std::vector<std::string>& argv) {
  std::string out;
  brendolax::exec::Cmd cmd(argv.front(), argv);
  cmd.standard_output = &out;
  return cmd.Run().has_value() && out == "1\n";
}

void BM_TasksStartUpAgainstSqlite(benchmark::State& state) {
  brendolax::base::testing::TempFolder folder;
  const std::string dir = folder.Join("data");
  // The local environment: nothing is listening, so the offline answer comes at once.
  const std::vector<std::string> tasks = {"tasks", "--directory", dir, "--environment", "LOCAL"};
  const std::vector<std::string> sqlite = {"sqlite3", dir + "/data.sqlite", "select 1"};
  if (RunCli(tasks).status < 0 || !RunSqlite(sqlite)) {
    return state.SkipWithError("brendolax-cli did not make its library");
  }
  brendolax::bench::PeerRatio ratio;
  for (auto _ : state) {
    ratio.Round([&] { RunCli(tasks); }, [&] { RunSqlite(sqlite); });
  }
  ratio.Report(state);
}
BENCHMARK(BM_TasksStartUpAgainstSqlite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

}  // namespace
