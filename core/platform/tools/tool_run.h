// One run of an external tool as a child process under a context: no shell, both
// outputs collected whole in memory, an optional stream fed to its standard input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/io.h"

namespace brendolax::platform {

struct ToolRun {
  std::string standard_output;
  std::string standard_error;
  bool started = false;
  // The child's exit status; -1 when it was not started or a signal ended it.
  int exit_code = -1;
  // The start failure, the child's exit error, the context's error when the context
  // ended first (the child is killed and reaped before the run returns), or the error
  // of reading the input of a child that succeeded.
  base::Result<> error;
};

// The program and its arguments separated by single blanks, as log lines show them.
std::string CommandLine(std::string_view program, const std::vector<std::string>& args);

// Runs the program at `path` with `args`. A context that has already ended starts
// nothing. `input`, when given, becomes the child's standard input; a child that stops
// reading it early is no failure. `label` names the tool in the cancellation lines
// logged at debug on the default logger ("<label> cancelled", "killing <label>").
ToolRun RunTool(const base::Context& ctx, const std::string& path,
                const std::vector<std::string>& args, base::Reader* input, std::string_view label);

}  // namespace brendolax::platform
