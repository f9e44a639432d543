/*
 * Wraps tool runs in tasks that do nothing until started. Both public calls lead to one factory,
 * whose closure splits the joined arguments, runs the tool, logs the call and its output, and
 * packs the outcome with a detailed error.
 */
#include "core/platform/tools/desktop_tools.h"

#include "core/platform/tools/command_error.h"
#include "core/platform/tools/ffmpeg_run.h"

namespace brendolax::platform {

std::string JoinToolArguments(const std::vector<std::string>& args) {
  std::string joined;
  for (size_t i = 0; i < args.size(); ++i) {
    // An empty list and a list of one empty argument both give the empty text, so the two cannot
    // be told apart after splitting.
    if (i > 0) joined += kToolArgumentSeparator;
    joined += args[i];
  }
  return joined;
}

std::vector<std::string> SplitToolArguments(std::string_view joined) {
  std::vector<std::string> args;
  for (;;) {
    const size_t at = joined.find(kToolArgumentSeparator);
    // With no separator left, substr takes the whole rest, so the result has at least one element.
    args.emplace_back(joined.substr(0, at));
    if (at == std::string_view::npos) return args;
    joined.remove_prefix(at + kToolArgumentSeparator.size());
  }
}

base::Result<AsyncTaskPtr> DesktopTools::CallFFMPEG(const std::string& name,
                                                    const std::string& joined_args) const {
  return NewToolTask(name, joined_args, nullptr);
}

base::Result<AsyncTaskPtr> DesktopTools::CallFFMPEGReader(const std::string& name,
                                                          const std::string& joined_args,
                                                          base::Reader& input) const {
  return NewToolTask(name, joined_args, &input);
}

std::unique_ptr<ToolTask> DesktopTools::NewToolTask(const std::string& name,
                                                    const std::string& joined_args,
                                                    base::Reader* input) const {
  return std::make_unique<ToolTask>(
      [logger = logger_, name, joined_args, input](const base::Context& ctx) {
        const std::vector<std::string> args = SplitToolArguments(joined_args);
        logger.Debug("calling " + CommandLine(name, args));
        // The qualifier is needed because the plain names would find the member functions of this
        // class.
        ToolRun run = input ? platform::CallFFMPEGReader(ctx, *input, name, args)
                            : platform::CallFFMPEG(ctx, name, args);
        logger.Debug(run.standard_output + " " + run.standard_error);
        return ToolTask::Outcome{run.standard_output + run.standard_error,
                                 WrapCommandOutputError(run.error, run.exit_code, name, args,
                                                        run.standard_output, run.standard_error),
                                 run.standard_output};
      });
}

}  // namespace brendolax::platform
