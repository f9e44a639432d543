// The blocks of the health report: plain records that the collectors fill and that render
// themselves as text, each ending in a line break.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.h"

namespace brendolax::cli {

struct OSInfo {
  std::string os;    // the system the program is built for, "linux"
  std::string arch;  // "amd64", "arm64", …
  std::string toolchain_version;
  int64_t cores = 0;            // the processors this process may run on
  std::string product_name;     // empty when not found
  std::string product_version;  // empty when not found
  std::string kernel_version;   // or the text of the failed uname run

  std::string String() const;
};

// One GB is 10^9 bytes.
struct DiskSpaceInfo {
  double total_gb = 0;
  double available_gb = 0;
  double available_percent = 0;
  std::optional<base::Error> error;  // the numbers are 0 with it

  std::string String() const;
};

struct ConnectivityResult {
  std::string name;
  std::string url;
  int status_code = 0;  // 0 when no answer came
  std::optional<base::Error> error;

  std::string String() const;
};

struct ConnectivityInfo {
  std::vector<ConnectivityResult> results;

  std::string String() const;
};

struct ToolStatus {
  std::string name;
  std::string version;
  std::vector<std::string> supported;  // the usable H.264 encoders, for ffmpeg
  std::optional<base::Error> error;

  std::string String() const;
};

struct ProcessingToolsInfo {
  std::vector<ToolStatus> tools;

  std::string String() const;
};

// The label of the toolchain's version, in the system block and the client-version line.
std::string ToolchainLabel();

}  // namespace brendolax::cli
