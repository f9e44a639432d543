/*
 * Turns raw inputs of a run into values: a flag's text into a log level, the home folder into a
 * data path, a usage mistake into an exception. An empty result of HomeFolder leads
 * DefaultDataDirectory to a relative path.
 */
#include "cli/invocation.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <vector>

namespace brendolax::cli {

base::Level LogLevelFromFlag(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
  // bytes.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "debug") return base::kLevelDebug;
  if (lower == "info") return base::kLevelInfo;
  if (lower == "warn") return base::kLevelWarn;
  return base::kLevelError;
}

void UsageError(const Invocation& run, std::string_view hint) {
  run.console.ErrorLine(hint);
  throw CommandExit{kExitFailed};
}

std::string DefaultDataDirectory(std::string_view home) {
  if (home.empty()) return "brendolax";
  std::string dir(home);
  if (dir.back() != '/') dir.push_back('/');
  return dir + "brendolax";
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry also returns 0, with `found` left null.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir) {
    // The text lies in `buffer`, so it is copied into the result before that goes.
    return found->pw_dir;
  }
  return "";
}

}  // namespace brendolax::cli
