/*
 * Turns a tool's error and its captured output into one readable error. It gathers the sections
 * that have something to say, then joins them below the original message.
 */
#include "core/platform/tools/command_error.h"

#include <string_view>

#include "core/base/format.h"
#include "core/platform/tools/output_text.h"
#include "core/platform/tools/tool_path.h"
#include "core/platform/tools/tool_run.h"

namespace brendolax::platform {

base::Result<> WrapCommandOutputError(const base::Result<>& error, int exit_code,
                                      const std::string& name, const std::vector<std::string>& args,
                                      const std::string& standard_output,
                                      const std::string& standard_error) {
  if (error) return base::Ok();
  std::vector<std::string> sections;
  // A negative code means there is no exit status to show; 0 is still printed.
  if (exit_code >= 0) sections.push_back(base::Sprintf("exit_code:\n%d", exit_code));
  const std::string command = CommandLine(GetExecutablePath(name), args);
  if (const std::string_view c = TrimSpace(command); !c.empty()) {
    sections.push_back("command:\n" + std::string(c));
  }
  if (const std::string_view out = TrimSpace(standard_output); !out.empty()) {
    sections.push_back("stdout:\n" + std::string(out));
  }
  if (const std::string_view err = TrimSpace(standard_error); !err.empty()) {
    sections.push_back("stderr:\n" + std::string(err));
  }
  std::string text = error.error().Message() + "\n";
  for (size_t i = 0; i < sections.size(); ++i) {
    // The separator goes only between sections, as the message already ends in a line break.
    if (i > 0) text += "\n\n";
    text += sections[i];
  }
  // Wrapping keeps the cause reachable, so callers can still test for cancellation with Is.
  return base::Error::Wrap(std::move(text), error.error());
}

}  // namespace brendolax::platform
