// Costs of the logging path: a record below the level, a cleaned record, cleaning a
// large value, reading a large log file back, and the view of a larger one that the
// facade hands to shells, against grep counting its lines.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/peer_ratio.h"
#include "core/logging/handler.h"
#include "core/logging/log_reader.h"
#include "core/logging/log_view.h"
#include "core/logging/redact.h"

namespace brendolax::logging {
namespace {

class DiscardLogger : public Logger {
 public:
  void Log(base::Level, std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
};

base::Logger MakeLogger(base::Level level) {
  return base::Logger(NewLogHandler(std::make_shared<DiscardLogger>(), NewDefaultLeveler(level)));
}

void BM_DisabledRecord(benchmark::State& state) {
  const base::Logger logger = MakeLogger(base::kLevelError);
  const std::string path = "/library/photos/2026/IMG_0001.HEIC";
  for (auto _ : state) logger.Debug("⏱️ started", "name", "Login", "path", path, "size", 12345);
}
BENCHMARK(BM_DisabledRecord);

void BM_EnabledRecordFourAttributes(benchmark::State& state) {
  const base::Logger logger = MakeLogger(base::kLevelDebug);
  const std::string path = "/library/photos/2026/IMG_0001.HEIC";
  for (auto _ : state) {
    logger.Info("uploaded", "name", "ProcessUploadItem", "path", path, "size", 12345, "duration",
                base::milliseconds(250));
  }
}
BENCHMARK(BM_EnabledRecordFourAttributes);

void BM_Redact2KBJson(benchmark::State& state) {
  std::string json =
      R"({"email":"anna@example.org","password":"hunter2","authToken":"abc","items":[)";
  while (json.size() < 2000) json += R"({"id":"1234567890","state":1,"cryMeta":"c2VjcmV0"},)";
  json.back() = ']';
  json += "}";
  for (auto _ : state) benchmark::DoNotOptimize(SanitizeLogValue("body", json));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_Redact2KBJson);

void BM_ReadLogFile50MB(benchmark::State& state) {
  const std::string path =
      std::filesystem::temp_directory_path() / ("bench_log_" + std::to_string(getpid()) + ".txt");
  {
    std::ofstream out(path);
    const std::string line =
        "time=2026-01-02T14:05:09.042+01:00 level=INFO msg=\"sync page pulled\" stream=media "
        "count=100 "
        "cursor=1767362645 duration=120.5ms\n";
    for (size_t written = 0; written < (size_t{50} << 20); written += line.size()) out << line;
  }
  const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    auto lines = ReadLogFile(path, base::kLevelInfo);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * size);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadLogFile50MB)->Unit(benchmark::kMillisecond);

// A log of 200 MB: the view the facade's log read hands to a shell (the count at the
// level, then the newest page of it) against "grep -c" counting the same lines; the heap
// the view holds is "view_KiB", and the whole read's, which kept every line, "whole_MiB".
void BM_LogViewAgainstGrep200MB(benchmark::State& state) {
  const std::string path = std::filesystem::temp_directory_path() /
                           ("bench_log_" + std::to_string(getpid()) + "_200.txt");
  {
    std::ofstream out(path);
    const std::string info =
        "time=2026-01-02T14:05:09.042+01:00 level=INFO msg=\"sync page pulled\" stream=media "
        "count=100 cursor=1767362645 duration=120.5ms\n";
    const std::string debug =
        "time=2026-01-02T14:05:09.043+01:00 level=DEBUG msg=\"cache requested\" id=42 rep=150sq\n";
    for (size_t written = 0, i = 0; written < (size_t{200} << 20); ++i) {
      const std::string& line = i % 4 == 3 ? debug : info;
      out << line;
      written += line.size();
    }
  }
  // Into a file: with its output on /dev/null grep stops at the first match.
  const std::string grep = "grep -c 'level=INFO' '" + path + "' >'" + path + ".count'";
  bench::PeerRatio ratio;
  size_t count = 0;
  for (auto _ : state) {
    ratio.Round(
        [&] {
          auto view = LogView::Open(path, base::kLevelInfo);
          if (!view) return state.SkipWithError(view.error().Message().c_str());
          count = view->size();
          for (size_t i = 0; i < kLogViewWindow && i < count; ++i) {
            benchmark::DoNotOptimize(view->At(i));
          }
        },
        [&] { benchmark::DoNotOptimize(std::system(grep.c_str())); });
  }
  ratio.Report(state);
  const auto heap = [] { return static_cast<double>(mallinfo2().uordblks); };
  {
    const double before = heap();
    auto view = LogView::Open(path, base::kLevelInfo);
    if (view) benchmark::DoNotOptimize(view->At(0));
    state.counters["view_KiB"] = (heap() - before) / 1024;
  }
  {
    const double before = heap();
    auto whole = ReadLogFile(path, base::kLevelInfo);
    state.counters["whole_MiB"] = (heap() - before) / (1 << 20);
  }
  state.counters["lines"] = static_cast<double>(count);
  std::filesystem::remove(path);
  std::filesystem::remove(path + ".count");
}
BENCHMARK(BM_LogViewAgainstGrep200MB)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
}  // namespace brendolax::logging
