// The scan of a folder for new media as a program of its own, so that it can be timed
// from outside against a tool that lists the same folder: it scans FOLDER as a folder
// never scanned before and writes one line per item found, its date and its path, to
// standard output. scan_new_items FOLDER
#include <cstdio>
#include <string>

#include "../quiet_logger.h"
#include "core/platform/desktop/folder_walk.h"

int main(int argc, char** argv) {
  using namespace brendolax;
  if (argc != 2) {
    std::fputs("usage: scan_new_items FOLDER\n", stderr);
    return 2;
  }
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const base::Result<platform::FolderWalk> walk = platform::ScanSupportedFilesWithPaginationAndSort(
      platform::QuietLogger(), argv[1], base::Time::FromUnix(0));
  if (!walk) {
    std::fprintf(stderr, "scan %s: %s\n", argv[1], walk.error().Message().c_str());
    return 1;
  }
  for (const platform::LocalMediaItem& item : walk->items) {
    std::fwrite(item.DateAdded.data(), 1, item.DateAdded.size(), stdout);
    std::fputc(' ', stdout);
    std::fwrite(item.LocalReference.data(), 1, item.LocalReference.size(), stdout);
    std::fputc('\n', stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
