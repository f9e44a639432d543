/*
 * Answers questions about the running system from three sources: uname for the kernel, system and
 * machine names, the os-release file for the product, and the scheduler for the processor count.
 * System and machine names pass through the Normalize functions and are kept for the life of the
 * process; the other answers are read anew on each call. Each source may fail, and then a
 * compiled-in name, an empty field or a count of at least 1 stands in.
 */
#include "core/utils/process/system_info.h"

#include <sched.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <thread>

namespace brendolax::utils {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, so the characters are taken as unsigned.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::optional<struct utsname> Uname() {
  struct utsname u {};
  if (uname(&u) != 0) return std::nullopt;
  return u;
}

// The names of the target the program was compiled for, when uname cannot tell.
constexpr std::string_view kBuiltForSystem =
#if defined(__APPLE__)
    "darwin";
#elif defined(__linux__)
    "linux";
#else
    "unknown";
#endif

constexpr std::string_view kBuiltForMachine =
#if defined(__x86_64__)
    "amd64";
#elif defined(__aarch64__)
    "arm64";
#elif defined(__i386__)
    "386";
#elif defined(__arm__)
        "arm";
#else
        "unknown";
#endif

// One os-release value: unquoted, or quoted with backslash escapes inside "…".
std::string Unquote(std::string_view v) {
  // The size check keeps a lone quote character from counting as both the opening and the closing
  // one.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    const char quote = v.front();
    v = v.substr(1, v.size() - 2);
    // Between single quotes a backslash is an ordinary character, so nothing is unescaped.
    if (quote == '\'') return std::string(v);
  }
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) ++i;
    out += v[i];
  }
  return out;
}

std::optional<std::string> ReadFile(const char* path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string NormalizeOperatingSystem(std::string_view sysname) { return Lower(sysname); }

std::string NormalizeArchitecture(std::string_view machine) {
  // The keys are lower case because the lookup uses the lowered name; an unlisted machine such as
  // riscv64 comes back lowered but otherwise unchanged.
  static const std::map<std::string, std::string, std::less<>> kNames = {
      {"x86_64", "amd64"}, {"amd64", "amd64"}, {"aarch64", "arm64"}, {"arm64", "arm64"},
      {"i386", "386"},     {"i486", "386"},    {"i586", "386"},      {"i686", "386"},
      {"armv6l", "arm"},   {"armv7l", "arm"},  {"armv8l", "arm"},
  };
  const std::string lower = Lower(machine);
  const auto it = kNames.find(lower);
  return it == kNames.end() ? lower : it->second;
}

std::string OperatingSystemName() {
  static const std::string name = [] {
    const auto u = Uname();
    return u ? NormalizeOperatingSystem(u->sysname) : std::string(kBuiltForSystem);
  }();
  return name;
}

std::string ArchitectureName() {
  static const std::string name = [] {
    const auto u = Uname();
    return u ? NormalizeArchitecture(u->machine) : std::string(kBuiltForMachine);
  }();
  return name;
}

void ParseOsRelease(std::string_view text, SystemInfo& info) {
  std::string version;
  std::string version_id;
  while (!text.empty()) {
    // find returns npos on a last line without a newline; the min turns that into the end of the
    // text, and the one below keeps the step over the newline in range.
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const size_t eq = line.find('=');
    if (line.starts_with('#') || eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    const std::string value = Unquote(line.substr(eq + 1));
    if (key == "NAME") info.product_name = value;
    if (key == "VERSION_ID") version_id = value;
    if (key == "VERSION") version = value;
  }
  // Decided after the loop, so the order of the two keys in the text does not matter. The version
  // is overwritten even when neither key was found, while the product name is then left as it was.
  info.product_version = version_id.empty() ? version : version_id;
}

SystemInfo ReadSystemInfo() {
  SystemInfo info;
  std::optional<std::string> text = ReadFile("/etc/os-release");
  if (!text) text = ReadFile("/usr/lib/os-release");
  if (text) ParseOsRelease(*text, info);
  if (const auto u = Uname()) info.kernel_version = u->release;
  return info;
}

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call fails when the kernel's processor mask is larger than cpu_set_t; the count of the
  // machine then serves.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  // hardware_concurrency may return 0 when it cannot tell.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace brendolax::utils
