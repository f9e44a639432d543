// The log reader over a 200 MB log against grep counting the same lines, both whole
// processes timed from outside, in turns: the oldest page at INFO and up, which reads the
// whole file as grep does, and the newest page, which reads only the end; and the view the
// facade opens over the whole log. The peak memory of ours is reported with the times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace brendolax::logging {
namespace {

namespace fs = std::filesystem;

constexpr size_t kLogBytes = size_t{200} << 20;
constexpr size_t kPage = 100;

// A log of kLogBytes in which three lines of four are at INFO and up.
struct BenchLog {
  BenchLog() {
    path = (fs::temp_directory_path() / ("bx-log-page-" + std::to_string(getpid()) + ".txt"));
    std::ofstream out(path);
    static constexpr const char* kLevels[] = {"INFO", "DEBUG", "WARN", "ERROR"};
    size_t written = 0;
    for (int64_t i = 0; written < kLogBytes; ++i) {
      const std::string line =
          "time=2026-01-02T14:05:09.042+01:00 level=" + std::string(kLevels[i % 4]) +
          " msg=\"sync page pulled\" stream=media count=100 cursor=" +
          std::to_string(1767362645 + i) + " duration=120.5ms\n";
      out << line;
      written += line.size();
      if (i % 4 != 1) ++counted;
    }
  }
  ~BenchLog() { fs::remove(path); }

  std::string path;
  size_t counted = 0;  // lines at INFO and up
};

struct Run {
  double seconds = 0;
  std::string output;
  std::string errors;
  bool ok = false;
};

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the program with its standard output in `out_path` and its standard error beside
// it, timed from its start to its end.
Run RunProgram(const std::vector<std::string>& argv, const std::string& out_path) {
  Run run;
  const std::string err_path = out_path + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.output = Contents(out_path);
  run.errors = Contents(err_path);
  fs::remove(err_path);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Runs our program `ours` and grep counting the lines at INFO and up in turns, once per
// iteration, skipping the benchmark when `ours_gave_its_page` rejects what ours wrote.
template <class Check>
void AgainstGrep(benchmark::State& state, const BenchLog& log, const std::vector<std::string>& ours,
                 Check ours_gave_its_page) {
  const std::string out = log.path + ".out";
  const std::vector<std::string> grep = {"/usr/bin/grep", "-c", "-E", "level=(INFO|WARN|ERROR)",
                                         log.path};
  std::vector<double> our_s, grep_s;
  int64_t our_peak_kib = 0;
  for (auto _ : state) {
    const bool grep_first = our_s.size() % 2 == 1;
    Run g, o;
    if (grep_first) g = RunProgram(grep, out);
    o = RunProgram(ours, out);
    if (!grep_first) g = RunProgram(grep, out);
    if (!o.ok || !ours_gave_its_page(o.output)) {
      return state.SkipWithError("ours gave another page");
    }
    if (!g.ok || std::stoull(g.output) != log.counted) {
      return state.SkipWithError("grep counted other lines");
    }
    our_s.push_back(o.seconds);
    grep_s.push_back(g.seconds);
    our_peak_kib = std::max<int64_t>(our_peak_kib, std::atoll(o.errors.c_str()));
  }
  state.counters["ours_s"] = Median(our_s);
  state.counters["peer_s"] = Median(grep_s);
  state.counters["ratio"] = Median(our_s) / Median(grep_s);
  state.counters["ours_peak_MiB"] = double(our_peak_kib) / 1024;
  fs::remove(out);
}

int64_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// range(0): 1 for the oldest page, 0 for the newest.
void BM_LogPageAgainstGrep(benchmark::State& state) {
  static const BenchLog log;
  const bool oldest = state.range(0) != 0;
  const std::string skip = std::to_string(oldest ? log.counted - kPage : 0);
  AgainstGrep(
      state, log,
      {std::string(BX_BENCH_PROCESSES) + "/read_log_page", log.path, skip, std::to_string(kPage)},
      [](const std::string& page) { return Lines(page) == int64_t(kPage); });
}
BENCHMARK(BM_LogPageAgainstGrep)
    ->ArgName("oldest")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(15);

// The facade's read of the whole log (the view's count at INFO and up, then its newest
// page) against grep counting the same lines.
void BM_LogViewOpenAgainstGrep(benchmark::State& state) {
  static const BenchLog log;
  AgainstGrep(state, log,
              {std::string(BX_BENCH_PROCESSES) + "/open_log_view", log.path, std::to_string(kPage)},
              [&](const std::string& page) {
                return std::stoull(page) == log.counted && Lines(page) == int64_t(kPage) + 1;
              });
}
BENCHMARK(BM_LogViewOpenAgainstGrep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

}  // namespace
}  // namespace brendolax::logging
