// brendolax-cli run from a folder of its own, beside stand-ins for ffmpeg and ffprobe (the
// program takes its tools from its own folder first). A stand-in runs the real tool, except
// for the first run whose arguments hold an armed text: that one reports to the test and
// waits, so that the test kills the program while it is inside that run, or orders what
// the program does meanwhile. Stages of a
// medium's way that send no request (the scan's pairing of live photos, the probe of a
// video's import, its transcode) are held there as a request is held at the fake.
#pragma once

#include <sys/types.h>

#include <string>

namespace brendolax::cli::testing {

class ToolHold {
 public:
  // Copies brendolax-cli into `folder` (made if missing) and writes the stand-ins there.
  explicit ToolHold(const std::string& folder);
  ~ToolHold();
  ToolHold(const ToolHold&) = delete;
  ToolHold& operator=(const ToolHold&) = delete;

  // The copy of brendolax-cli to run.
  const std::string& program() const { return program_; }

  // The next run of `tool` ("ffmpeg", "ffprobe") whose arguments hold `text` waits.
  void Arm(const std::string& tool, const std::string& text);
  // Blocks until the armed run has arrived (at most a minute); its process id, or 0 when it
  // never came. The run waits until the test kills it or lets it go on.
  pid_t WaitHeld();
  // Lets the held run go on to the real tool.
  void Release();

 private:
  std::string folder_;
  std::string program_;
  int held_fd_ = -1;  // the report's pipe, opened for reading and writing: it never ends
};

}  // namespace brendolax::cli::testing
