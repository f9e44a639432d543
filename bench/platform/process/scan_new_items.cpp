// The desktop platform's scan for new items as a program of its own, so that it can be
// timed from outside against a tool that lists the same folder: it scans FOLDER as a sync
// directory never scanned before and writes one line per item found, its date and its
// path, to standard output. scan_new_items FOLDER DATA_FOLDER
#include <cstdio>
#include <string>

#include "../quiet_logger.h"
#include "core/platform/desktop/desktop_platform.h"
#include "core/platform/tools/tool_path.h"

int main(int argc, char** argv) {
  using namespace brendolax;
  if (argc != 3) {
    std::fputs("usage: scan_new_items FOLDER DATA_FOLDER\n", stderr);
    return 2;
  }
  // The platform asks its image tool what it supports when it is made; the scan needs no
  // tool, and a program that lists files should not be timed starting one.
  platform::SetToolDirectoryOverride(std::string(argv[2]) + "/no-tools");
  const auto desktop =
      platform::NewDesktopPlatform("bench", argv[2], platform::QuietLogger(), true);
  desktop->SetDirectories({{1, argv[1], std::nullopt}});
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const base::Result<platform::ScanReport> scanned = desktop->ScanForNewItems(
      base::Context::Background(), base::Time(),
      [](const base::Context&, const platform::LocalMediaItem& item) {
        std::fwrite(item.DateAdded.data(), 1, item.DateAdded.size(), stdout);
        std::fputc(' ', stdout);
        std::fwrite(item.LocalReference.data(), 1, item.LocalReference.size(), stdout);
        std::fputc('\n', stdout);
        return base::Ok();
      });
  if (!scanned) {
    std::fprintf(stderr, "scan %s: %s\n", argv[1], scanned.error().Message().c_str());
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
