// Recording fakes of the external tools: small shell scripts in a folder of their own
// that the tool lookup is pointed at while the fixture lives. Each fake writes the
// arguments it got to "<name>.args" beside itself, then runs the test's script body.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/testing/temp_folder.h"

namespace brendolax::platform::testing {

class FakeTools {
 public:
  // A line of a fake's body that announces that it runs.
  static constexpr std::string_view kReady = "touch \"$0.ready\"";

  // Points the tool lookup at an empty folder: every tool is missing until installed.
  FakeTools();
  ~FakeTools();
  FakeTools(const FakeTools&) = delete;
  FakeTools& operator=(const FakeTools&) = delete;

  // Installs the fake `name` running `body` (sh) after recording its arguments.
  void Install(const std::string& name, std::string_view body) const;
  // The arguments of the fake's last run; empty when it never ran.
  std::vector<std::string> Args(const std::string& name) const;
  // Args, with each temporary output path (written aside beside its target) read as
  // the target it stands for.
  std::vector<std::string> TargetArgs(const std::string& name) const;
  // The text with each temporary output path read as its target.
  static std::string AsTargets(std::string text);
  bool Ran(const std::string& name) const;
  // Blocks until the fake has run kReady, for tests that act while a tool runs; false
  // after ten seconds.
  bool WaitUntilReady(const std::string& name) const;
  // The full path of the fake.
  std::string PathOf(const std::string& name) const { return folder_.Join(name); }
  const base::testing::TempFolder& folder() const { return folder_; }

 private:
  base::testing::TempFolder folder_;
};

}  // namespace brendolax::platform::testing
