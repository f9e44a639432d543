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

// Thrown by an action that ends the run with a status of its own (a fatal error); the entry turns
// it into the exit status once every owner below has cleaned up.
struct CommandExit {
  int status;
};

// "debug", "info" and "warn" (any case) select their levels; anything else ERROR.
base::Level LogLevelFromFlag(std::string_view text);

// The home folder joined with "brendolax"; the relative "brendolax" when there is no home folder
// (`home` empty).
std::string DefaultDataDirectory(std::string_view home);
// The home folder from HOME, else from the password database; empty when neither says.
std::string HomeFolder();

}  // namespace brendolax::cli
