/*
 * Builds the record that describes the executable and keeps one process-wide copy of it. The
 * build's macros become a BuildStamp in GetBuildInfo, BuildInfoFromStamp turns that into a
 * BuildInfo, and the first use of Shared stores the result. CurrentBuildInfo and SetBuildInfo then
 * work on the stored record under its mutex, so a reader never gets a half-replaced one.
 */
#include "core/utils/process/build_info.h"

#include <fmt/format.h>

#include <mutex>

#include "core/utils/process/system_info.h"

// Set for this file by the package's build from git at configure time.
#ifndef BX_GIT_REVISION
#define BX_GIT_REVISION ""
#endif
#ifndef BX_GIT_TIME
#define BX_GIT_TIME ""
#endif
#ifndef BX_VERSION
#define BX_VERSION ""
#endif

namespace brendolax::utils {

namespace {

constexpr std::string_view kUnknown = "UNKNOWN";
constexpr size_t kShortRevision = 7;

std::string OrUnknown(std::string_view text) { return std::string(text.empty() ? kUnknown : text); }

struct SharedRecord {
  std::mutex mu;
  BuildInfo info = GetBuildInfo();
};

SharedRecord& Shared() {
  // Created on the first call, which the language makes thread-safe; later calls return the same
  // object.
  static SharedRecord record;
  return record;
}

}  // namespace

std::string BuildInfo::String() const {
  return fmt::format("os: {}, arch: {}, version: {}, commit: {}, built on: {}, with {} version: {}",
                     operating_system, architecture, version, commit, build_time, ToolchainName(),
                     toolchain_version);
}

std::string_view ToolchainName() {
#if defined(__clang__)
  return "clang++";
#else
  return "g++";
#endif
}

BuildInfo BuildInfoFromStamp(const BuildStamp& stamp) {
  // An empty version becomes UNKNOWN as well, while the toolchain version is taken as it is. A
  // revision shorter than seven characters stays whole.
  return BuildInfo{
      .commit = OrUnknown(std::string_view(stamp.revision).substr(0, kShortRevision)),
      .build_time = OrUnknown(stamp.time),
      .version = OrUnknown(stamp.version),
      .toolchain_version = stamp.toolchain_version,
      .operating_system = OperatingSystemName(),
      .architecture = ArchitectureName(),
  };
}

BuildInfo GetBuildInfo() {
#if defined(__clang__)
  constexpr const char* kToolchainVersion = __clang_version__;
#else
  constexpr const char* kToolchainVersion = __VERSION__;
#endif
  return BuildInfoFromStamp(BuildStamp{
      .revision = BX_GIT_REVISION,
      .time = BX_GIT_TIME,
      .version = BX_VERSION,
      .toolchain_version = kToolchainVersion,
  });
}

BuildInfo CurrentBuildInfo() {
  SharedRecord& record = Shared();
  std::lock_guard lock(record.mu);
  // The copy is made before the lock is released, so later replacements do not touch the caller's
  // record.
  return record.info;
}

void SetBuildInfo(BuildInfo info) {
  SharedRecord& record = Shared();
  std::lock_guard lock(record.mu);
  record.info = std::move(info);
}

}  // namespace brendolax::utils
