// The log reader as a program of its own, so that it can be timed from outside against a
// tool that reads the same file: it writes one page of the lines of FILE at INFO and up,
// newest first, one message a line, to standard output, and the peak of its resident
// memory in KiB to standard error (what the reading itself holds: unlike the peak a
// parent learns on the child's exit, it counts nothing of the parent's own).
// read_log_page FILE SKIP LIMIT
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/logging/log_reader.h"

int main(int argc, char** argv) {
  using namespace brendolax;
  if (argc != 4) {
    std::fputs("usage: read_log_page FILE SKIP LIMIT\n", stderr);
    return 2;
  }
  const auto page =
      logging::ReadLogPage(argv[1], base::kLevelInfo, std::strtoull(argv[2], nullptr, 10),
                           std::strtoull(argv[3], nullptr, 10));
  if (!page) {
    std::fprintf(stderr, "%s\n", page.error().Message().c_str());
    return 1;
  }
  for (const logging::Message& m : *page) {
    std::fwrite(m.Msg.data(), 1, m.Msg.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) std::fprintf(stderr, "%s\n", line.c_str() + 6);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
