// The report of a failed tool run: the tool's error, a line break, then the sections
// "exit_code:", "command:", "stdout:" and "stderr:" that apply, separated by empty lines.
#pragma once

#include <string>
#include <vector>

#include "core/base/error.h"

namespace brendolax::platform {

// No error for a successful run. Otherwise an error that wraps `error` (so tests for it
// and for cancellation still see it); the exit code appears only when it is 0 or more,
// the command is the tool's full path and the arguments, and each output is trimmed and
// left out when empty.
base::Result<> WrapCommandOutputError(const base::Result<>& error, int exit_code,
                                      const std::string& name, const std::vector<std::string>& args,
                                      const std::string& standard_output,
                                      const std::string& standard_error);

}  // namespace brendolax::platform
