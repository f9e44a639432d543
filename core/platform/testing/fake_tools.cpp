/*
 * Replaces external tools with shell scripts that leave their traces as files beside themselves.
 * Install writes a script, running it creates "<name>.args", and the query methods read that file
 * back.
 */
#include "core/platform/testing/fake_tools.h"

#include <re2/re2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/platform/tools/tool_path.h"

namespace brendolax::platform::testing {

FakeTools::FakeTools() { SetToolDirectoryOverride(folder_.path()); }

// Clears the override instead of restoring an earlier one, so two of these fixtures must not
// overlap.
FakeTools::~FakeTools() { SetToolDirectoryOverride(std::nullopt); }

void FakeTools::Install(const std::string& name, std::string_view body) const {
  // Arguments are recorded NUL-separated, so any text survives.
  const std::string path = folder_.Write(
      name, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.args\"\n" + std::string(body) + "\n");
  chmod(path.c_str(), 0755);
}

std::vector<std::string> FakeTools::Args(const std::string& name) const {
  const std::string recorded = base::testing::ReadFile(PathOf(name) + ".args");
  std::vector<std::string> args;
  size_t start = 0;
  // Each argument ends at its NUL, so "a\0b\0" gives "a" and "b", and empty arguments are kept.
  for (size_t end; (end = recorded.find('\0', start)) != std::string::npos; start = end + 1) {
    args.push_back(recorded.substr(start, end - start));
  }
  return args;
}

std::vector<std::string> FakeTools::TargetArgs(const std::string& name) const {
  std::vector<std::string> args = Args(name);
  for (std::string& arg : args) arg = AsTargets(std::move(arg));
  return args;
}

std::string FakeTools::AsTargets(std::string text) {
  // Turns "/c/.partial-out.webp.0123456789abcdef.webp" into "/c/out.webp". The trailing extension
  // stops at a slash, bracket, blank or dot, so options in brackets after the path survive.
  static const RE2 partial(R"(\.partial-(.+?)\.[0-9a-f]{16}(?:\.[^/\[\s.]+)?)");
  RE2::GlobalReplace(&text, partial, R"(\1)");
  return text;
}

bool FakeTools::Ran(const std::string& name) const {
  return access((PathOf(name) + ".args").c_str(), F_OK) == 0;
}

bool FakeTools::WaitUntilReady(const std::string& name) const {
  const std::string marker = PathOf(name) + ".ready";
  for (int i = 0; i < 10000 && access(marker.c_str(), F_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Looks once more, as the marker may appear during the last sleep.
  return access(marker.c_str(), F_OK) == 0;
}

}  // namespace brendolax::platform::testing
