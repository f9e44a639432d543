#include "core/platform/tools/tool_run.h"

#include <memory>
#include <optional>

#include "core/base/log.h"
#include "core/exec/cmd.h"

namespace brendolax::platform {

namespace {

// Copies the input into the child until either ends, then closes the pipe so that the
// child sees the end of its input. A write that fails means the child stopped reading.
std::optional<base::Error> Feed(base::Reader& input, exec::Pipe& pipe) {
  std::vector<uint8_t> buffer(64 * 1024);
  std::optional<base::Error> failure;
  for (;;) {
    base::Result<size_t> n = input.Read(buffer);
    if (!n) {
      failure = std::move(n).error();
      break;
    }
    if (*n == 0) break;
    const std::string_view chunk(reinterpret_cast<const char*>(buffer.data()), *n);
    if (!pipe.Write(chunk)) break;
  }
  pipe.Close();
  return failure;
}

}  // namespace

std::string CommandLine(std::string_view program, const std::vector<std::string>& args) {
  std::string line(program);
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

ToolRun RunTool(const base::Context& ctx, const std::string& path,
                const std::vector<std::string>& args, base::Reader* input, std::string_view label) {
  ToolRun run;
  if (std::optional<base::Error> ended = ctx.Err()) {
    run.error = *ended;
    return run;
  }
  std::vector<std::string> argv = args;
  argv.insert(argv.begin(), path);
  // Shared with the kill callback below, which may outlive this frame's registration.
  auto cmd = std::make_shared<exec::Cmd>(path, std::move(argv));
  std::string out;
  std::string err;
  cmd->standard_output = &out;
  cmd->standard_error = &err;
  std::shared_ptr<exec::Pipe> stdin_pipe;
  if (input) {
    base::Result<std::shared_ptr<exec::Pipe>> pipe = cmd->StdinPipe();
    if (!pipe) {
      run.error = std::move(pipe).error();
      return run;
    }
    stdin_pipe = *std::move(pipe);
  }
  if (base::Result<> started = cmd->Start(); !started) {
    run.error = std::move(started);
    return run;
  }
  run.started = true;

  std::optional<base::Error> input_failure;
  if (input) {
    // Fed here, before Wait closes the pipe, so no write can reach a descriptor that was
    // closed and reused. The child's outputs are collected meanwhile by the command's own
    // thread; the end of the context kills the child, which makes a blocked write fail.
    const base::Context::Registration kill = ctx.OnDone([cmd] { (void)cmd->Kill(); });
    input_failure = Feed(*input, *stdin_pipe);
  }
  base::Result<> waited = cmd->Wait(ctx);
  run.exit_code = cmd->process_state() ? cmd->process_state()->ExitCode() : -1;
  run.standard_output = std::move(out);
  run.standard_error = std::move(err);
  if (std::optional<base::Error> ended = ctx.Err(); ended && !waited && waited.error().Is(*ended)) {
    const base::Logger log = base::DefaultLogger();
    log.Debug(std::string(label) + " cancelled", "cmd", cmd->String());
    log.Debug("killing " + std::string(label));
  } else if (waited && input_failure) {
    waited = *input_failure;
  }
  run.error = std::move(waited);
  return run;
}

}  // namespace brendolax::platform
