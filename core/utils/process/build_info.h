// What was built and where it runs: the process-wide build-information record.
//
// The record starts as GetBuildInfo() (the revision stamped at configure time and the
// system the process runs on); the program's entry point may replace it whole with its
// release values, and every reader sees the record as it is at that moment.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::utils {

struct BuildInfo {
  std::string commit;
  std::string build_time;
  std::string version;
  std::string toolchain_version;
  std::string operating_system;  // "linux", "darwin", …
  std::string architecture;      // "amd64", "arm64", …

  // "os: linux, arch: amd64, version: 1.5.1, commit: 0123456, built on: <time>,
  // with g++ version: 12.2.0"
  std::string String() const;
};

// The name of the compiler that built the program, as it labels its version.
std::string_view ToolchainName();

// What the build stamps into the executable.
struct BuildStamp {
  std::string revision;  // full source revision; empty when unknown
  std::string time;      // time of that revision; empty when unknown
  std::string version;   // the release version
  std::string toolchain_version;
};

// The record of a stamp on this machine: the revision shortened to 7 characters, and
// "UNKNOWN" for a revision or time the build did not know.
BuildInfo BuildInfoFromStamp(const BuildStamp& stamp);

// The record of this executable's own stamp.
BuildInfo GetBuildInfo();

// The process-wide record, safe to read and replace from any thread.
BuildInfo CurrentBuildInfo();
void SetBuildInfo(BuildInfo info);

}  // namespace brendolax::utils
