#include "cli/testing/tool_hold.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli/testing/cli_process.h"
#include "core/base/stop.h"

namespace brendolax::cli::testing {

namespace {

namespace fs = std::filesystem;

// The stand-in: "<tool>.hold" holds the armed text; "<tool>.taken" is made by the one run
// that takes it (mkdir succeeds once), which writes its pid into the "held" pipe and waits
// for a line on the "release" pipe before it runs the tool, unless the test kills it.
constexpr const char* kStandIn = R"(#!/bin/sh
dir=$(dirname "$0")
tool=$(basename "$0")
if [ -s "$dir/$tool.hold" ]; then
  text=$(cat "$dir/$tool.hold")
  case "$*" in
    *"$text"*)
      if mkdir "$dir/$tool.taken" 2>/dev/null; then
        echo $$ > "$dir/held"
        read line < "$dir/release"
      fi
      ;;
  esac
fi
exec "/usr/bin/$tool" "$@"
)";

}  // namespace

ToolHold::ToolHold(const std::string& folder)
    : folder_(folder), program_(folder + "/brendolax-cli") {
  fs::create_directories(folder_);
  fs::copy_file(CliBinary(), program_, fs::copy_options::overwrite_existing);
  for (const char* tool : {"ffmpeg", "ffprobe"}) {
    const std::string path = folder_ + "/" + tool;
    std::ofstream(path) << kStandIn;
    fs::permissions(path, fs::perms::owner_all);
  }
  const std::string held = folder_ + "/held";
  if (::mkfifo(held.c_str(), 0600) != 0 || ::mkfifo((folder_ + "/release").c_str(), 0600) != 0) {
    base::StopProgram("cannot make the hold's pipes");
  }
  held_fd_ = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
  if (held_fd_ < 0) base::StopProgram("cannot open the hold's pipe");
}

ToolHold::~ToolHold() {
  if (held_fd_ >= 0) ::close(held_fd_);
}

void ToolHold::Arm(const std::string& tool, const std::string& text) {
  fs::remove(folder_ + "/" + tool + ".taken");
  std::ofstream(folder_ + "/" + tool + ".hold") << text;
}

pid_t ToolHold::WaitHeld() {
  std::string line;
  while (line.find('\n') == std::string::npos) {
    pollfd p{held_fd_, POLLIN, 0};
    if (::poll(&p, 1, 60'000) <= 0) return 0;
    char chunk[64];
    const ssize_t n = ::read(held_fd_, chunk, sizeof chunk);
    if (n <= 0) return 0;
    line.append(chunk, static_cast<size_t>(n));
  }
  return static_cast<pid_t>(std::stol(line));
}

void ToolHold::Release() {
  // The held run is the pipe's reader: opening it for writing meets it there.
  std::ofstream(folder_ + "/release") << "go" << std::endl;
}

}  // namespace brendolax::cli::testing
