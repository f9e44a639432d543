// The facade's whole-log read as a program of its own, so that it can be timed from outside
// against a tool that reads the same file: it opens the view of the lines of FILE at INFO
// and up, writes their count and then the newest LIMIT of them, one message a line, to
// standard output, and the peak of its resident memory in KiB to standard error.
// open_log_view FILE LIMIT
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/logging/log_view.h"

int main(int argc, char** argv) {
  using namespace brendolax;
  if (argc != 3) {
    std::fputs("usage: open_log_view FILE LIMIT\n", stderr);
    return 2;
  }
  auto view = logging::LogView::Open(argv[1], base::kLevelInfo);
  if (!view) {
    std::fprintf(stderr, "%s\n", view.error().Message().c_str());
    return 1;
  }
  std::printf("%zu\n", view->size());
  const size_t limit = std::strtoull(argv[2], nullptr, 10);
  for (size_t i = 0; i < limit && i < view->size(); ++i) {
    auto line = view->At(i);
    if (!line) {
      std::fprintf(stderr, "%s\n", line.error().Message().c_str());
      return 1;
    }
    std::fwrite((*line)->Msg.data(), 1, (*line)->Msg.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) std::fprintf(stderr, "%s\n", line.c_str() + 6);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
