// The system the process runs on, in the vocabulary of release names ("linux",
// "darwin"; "amd64", "arm64"), and the product and kernel versions that diagnostics show.
#pragma once

#include <string>
#include <string_view>

namespace brendolax::utils {

// The running kernel's system and machine names, mapped to the release vocabulary:
// "Linux" is "linux", "x86_64" is "amd64", "aarch64" is "arm64". Names without a
// mapping are lower-cased. Read once per process.
std::string OperatingSystemName();
std::string ArchitectureName();

std::string NormalizeOperatingSystem(std::string_view sysname);
std::string NormalizeArchitecture(std::string_view machine);

struct SystemInfo {
  std::string product_name;     // "Debian GNU/Linux"; empty when not found
  std::string product_version;  // "12"; empty when not found
  std::string kernel_version;   // the kernel release; empty when uname fails
};

// The processors the scheduler lets the calling thread use (its CPU affinity, which a
// container or taskset may hold below the machine's count), at least 1. Worker pools are
// sized by it: a pool wider than the usable processors only makes its threads wait.
int UsableProcessors();

// The product from /etc/os-release (or /usr/lib/os-release) and the kernel release.
SystemInfo ReadSystemInfo();

// NAME and VERSION_ID (VERSION when there is no VERSION_ID) of an os-release text.
// Values may be quoted with " or ' and escaped with backslashes; a later line wins.
void ParseOsRelease(std::string_view text, SystemInfo& info);

}  // namespace brendolax::utils
