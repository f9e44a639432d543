// The desktop host's tool runs as cancellable tasks. The tool's arguments travel as one
// text joined with "|||" (the form in which hosts of other languages hand them over)
// and are split back when the task runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/base/io.h"
#include "core/base/log.h"
#include "core/platform/host_interfaces.h"
#include "core/platform/tools/tool_task.h"

namespace brendolax::platform {

inline constexpr std::string_view kToolArgumentSeparator = "|||";

std::string JoinToolArguments(const std::vector<std::string>& args);
// Splits at every "|||": an argument that holds one is cut in two, and the empty text
// gives one empty argument.
std::vector<std::string> SplitToolArguments(std::string_view joined);

class DesktopTools {
 public:
  // `logger` is the platform's; `cache_directory` receives the copies of zip members.
  DesktopTools(base::Logger logger, std::string cache_directory)
      : logger_(std::move(logger)), cache_directory_(std::move(cache_directory)) {}

  // A task that runs the tool with the arguments. Its result is the standard output
  // followed directly by the standard error, also when the run failed; its error is the
  // run's, with the exit code, the command line and the outputs appended. The call
  // itself never fails.
  base::Result<AsyncTaskPtr> CallFFMPEG(const std::string& name,
                                        const std::string& joined_args) const;
  // The same with `input` as the tool's standard input; it must outlive the task's run.
  base::Result<AsyncTaskPtr> CallFFMPEGReader(const std::string& name,
                                              const std::string& joined_args,
                                              base::Reader& input) const;

  // The task behind both, for callers that decode the tool's report: its
  // StandardOutput holds what the tool printed without its messages. `input`, when
  // given, must outlive the task's run.
  std::unique_ptr<ToolTask> NewToolTask(const std::string& name, const std::string& joined_args,
                                        base::Reader* input) const;

  const std::string& cache_directory() const { return cache_directory_; }

 private:
  base::Logger logger_;
  std::string cache_directory_;
};

}  // namespace brendolax::platform
