// One run of the program: the persistent flags and the command's own flags as parsed, the words
// left for the action, and where the run writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "core/base/log.h"

namespace brendolax::cli {

struct GlobalFlags {
  std::string loglevel = "ERROR";
  std::string environment = "PROD";
  bool quiet = false;
  int worker = 0;
  std::string directory;
};

// The flags that only some commands declare.
struct LocalFlags {
  std::string username;      // login
  std::string target;        // export
  bool delete_all = false;   // logout --delete
  bool reset_faces = false;  // index
  bool reset = false;        // cluster
  std::string dir;           // add, rm
  std::string task;          // tasks
};

struct Invocation {
  GlobalFlags flags;
  LocalFlags local;
  std::string command;  // the name of the command being run
  std::vector<std::string> args;
  Console console;
};

// The exit statuses of a run, which --help and README list for scripts.
inline constexpr int kExitDone = 0;
// The command did not do its work: the command line was refused, nobody is logged in, the service
// did not answer, or the work itself failed.
inline constexpr int kExitFailed = 1;
// The command did part of its work: some files went up or in while others failed, each named on
// standard error with the count.
inline constexpr int kExitIncomplete = 3;

// Thrown by an action that ends the run with a status of its own; the entry turns it into the exit
// status once every owner below has cleaned up.
struct CommandExit {
  int status;
};

// "❌ " and the hint on standard error, then the end of the run with kExitFailed: for a command
// given too few words, before anything is opened.
[[noreturn]] void UsageError(const Invocation& run, std::string_view hint);

// "debug", "info" and "warn" (any case) select their levels; anything else ERROR.
base::Level LogLevelFromFlag(std::string_view text);

// The home folder joined with "brendolax"; the relative "brendolax" when there is no home folder
// (`home` empty).
std::string DefaultDataDirectory(std::string_view home);
// The home folder from HOME, else from the password database; empty when neither says.
std::string HomeFolder();

}  // namespace brendolax::cli
