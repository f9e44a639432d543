// The command tree: every command with its help texts and flags, bound to its action.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "cli/commands.h"
#include "core/utils/process/system_info.h"

namespace brendolax::cli {

namespace {

// The views own nothing: they point at string literals here, and a row made from a temporary
// string would dangle. The tree keeps pointers to these entries, so they must stay in place as
// long as it lives.
struct CommandEntry {
  std::string_view usage;  // the name, then what help shows after it
  std::string_view short_help;
  std::string_view long_help;
  std::function<void(const Invocation&)> action;  // empty: the help command
  std::string_view parent;                        // empty: under the root
};

// A row with a parent must come after that parent's row, because Attach looks the parent up among
// the commands already added. Built once, on the first call, and not changed after that, so
// pointers to its rows stay valid.
const std::vector<CommandEntry>& CommandTable() {
  static const std::vector<CommandEntry> table = {
      {"login", "Log in to the server", "", RunLogin, ""},
      {"sync", "sync with brendolax server", "", RunSync, ""},
      {"index", "run indexing of all media", "", RunIndex, ""},
      {"export", "export all photos and videos from brendolax server", "", RunExport, ""},
      {"trash-all", "puts all media items in the trash", "", RunTrashAll, ""},
      {"trash-empty", "permanently deletes all items in the trash", "", RunTrashEmpty, ""},
      {"status", "Print client and server status information", "", RunStatus, ""},
      {"logout", "Log out", "", RunLogout, ""},
      {"doctor", "Run a health check on the brendolax client", "", RunDoctor, ""},
      {"cluster", "run clustering of all faces", "", RunCluster, ""},
      {"set-flags <flag_name>=<flag_value> ...", "sets feature flags", "", RunSetFlags, ""},
      {"get-flags", "print values of feature flags", "", RunGetFlags, ""},
      {"get-flag <flag_name>", "print value of given feature flags", "", RunGetFlag, ""},
      {"takeout [path to takeout]", "import media from a google takeout archive", "", RunTakeout,
       ""},
      {"fetch-thumbnails <repr>", "Fetch thumbnails for all media",
       "Fetch thumbnails for all media, repr can be one of: 150sq, 250h, 1920le, orig",
       RunFetchThumbnails, ""},
      {"tasks", "list or run maintenance tasks", "", RunTasks, ""},
      {"add", "add directory to scan for new media", "", RunAddDirectoryFlag, ""},
      {"rm", "remove directory to scan for new media", "", RunRemoveDirectoryFlag, ""},
      {"add-file", "add an image/video file to brendolax", "", RunAddFile, ""},
      {"add-directory <path>", "Adds a directory to scan for new media", "", RunAddDirectories,
       "sync"},
      {"remove-directory <path>", "Removes a directory from scan, this wont delete any media", "",
       RunRemoveDirectories, "sync"},
  };
  return table;
}

// Without a space, find gives npos and substr takes the whole text: "sync" stays "sync", while
// "get-flag <flag_name>" becomes "get-flag".
std::string_view NameOf(std::string_view usage) { return usage.substr(0, usage.find(' ')); }

// Run itself returns 0 or 1; a 3 can only come from an action, through CommandExit.
constexpr std::string_view kExitStatusHelp =
    "Exit statuses:\n"
    "  0  the command did its work\n"
    "  1  it did not: the command line was refused, nobody is logged in, the service did not\n"
    "     answer, or the work failed (standard error says why)\n"
    "  3  it did part of its work: some files went up or in while others failed (standard error\n"
    "     names each and gives the count)";

// The parser writes straight into the Invocation behind run_, through the options bound in the
// constructor, so that object must outlive the tree.
class CommandTree {
 public:
  explicit CommandTree(Invocation& run)
      : run_(run),
        root_("brendolax-cli gives you command line access to your brendolax account",
              "brendolax-cli") {
    root_.footer("an end-to-end encrypted photo and video backup and sharing solution\n\n" +
                 std::string(kExitStatusHelp));
    // CLI11 hands the help flag, the failure message and fallthrough down to a sub-command at the
    // moment it is created, so these are set before the first Attach.
    root_.set_help_flag("-h,--help", "help for brendolax-cli");
    root_.failure_message(CLI::FailureMessage::help);
    root_.fallthrough();
    root_.add_option("--loglevel", run_.flags.loglevel, "log level")->capture_default_str();
    root_.add_option("--environment", run_.flags.environment, "server used to connect to")
        ->capture_default_str();
    root_.add_flag("--quiet", run_.flags.quiet, "quiet output");
    // capture_default_str reads the bound value now, for the help text, so a default has to be in
    // run_.flags before the tree is built.
    root_.add_option("--worker", run_.flags.worker, "parallel workers")->capture_default_str();
    root_.add_option("--directory", run_.flags.directory, "directory for upload/download")
        ->capture_default_str();

    // LocalFlag finds its command by name, and CLI11 throws when there is none, so the table is
    // attached before any local flag.
    for (const CommandEntry& entry : CommandTable()) Attach(entry);
    AttachHelp();
    LocalFlag("login", [&](CLI::App& c) {
      c.add_option("--username", run_.local.username, "brendolax username");
    });
    LocalFlag("logout", [&](CLI::App& c) {
      c.add_flag("--delete", run_.local.delete_all, "delete all local data");
    });
    LocalFlag("index", [&](CLI::App& c) {
      c.add_flag("--reset-faces", run_.local.reset_faces, "reset face index");
    });
    LocalFlag("cluster", [&](CLI::App& c) {
      c.add_flag("--reset", run_.local.reset, "reset clusters and rebuild them from scratch");
    });
    LocalFlag("export", [&](CLI::App& c) {
      c.add_option("--target", run_.local.target, "export target directory");
    });
    LocalFlag("tasks",
              [&](CLI::App& c) { c.add_option("--task", run_.local.task, "task to run"); });
    // "add" and "rm" write to the same field; the action chosen in Run decides what becomes of the
    // directory.
    LocalFlag("add",
              [&](CLI::App& c) { c.add_option("--dir", run_.local.dir, "directory to add"); });
    LocalFlag("rm",
              [&](CLI::App& c) { c.add_option("--dir", run_.local.dir, "directory to remove"); });
  }

  int Run(int argc, const char* const* argv) {
    try {
      root_.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
      std::ostringstream out;
      std::ostringstream err;
      // For a help request CLI11 writes the help to the first stream and returns 0. For a real
      // error it writes the message and the help to the second and returns a code of its own,
      // which is replaced by 1 below.
      const int status = root_.exit(e, out, err);
      if (!out.str().empty()) Console::WholeLine(run_.console.out, out.str());
      if (status == 0) return 0;  // the help flag
      if (!err.str().empty()) Console::WholeLine(run_.console.err, err.str());
      // The help just written can be long, so the error is said once more beneath it.
      Console::WholeLine(run_.console.err, e.what());
      return 1;
    }
    const Attached* chosen = nullptr;
    // Several entries can be parsed at once, and the last one wins. "sync add-directory" marks
    // both commands, and the sub-command stands later in the table; "help sync" marks both too,
    // and help is attached last.
    for (const Attached& a : attached_) {
      if (a.app->parsed()) chosen = &a;
    }
    try {
      if (!chosen) {
        Console::WholeLine(run_.console.out, root_.help());
        return 0;
      }
      // The bare name without its parent: "sync add-directory" arrives as "add-directory".
      run_.command = std::string(NameOf(chosen->entry->usage));
      run_.args = args_[chosen->app];
      if (chosen->entry->action) {
        chosen->entry->action(run_);
      } else {
        PrintHelp();
      }
    } catch (const CommandExit& exit) {
      // An action ends early by throwing, and its status becomes the exit status; one that simply
      // returns gives 0.
      return exit.status;
    }
    return 0;
  }

 private:
  struct Attached {
    CLI::App* app;
    const CommandEntry* entry;
    bool help = false;
  };

  void Attach(const CommandEntry& entry) {
    CLI::App* parent = &root_;
    if (!entry.parent.empty()) parent = root_.get_subcommand(std::string(entry.parent));
    const std::string name(NameOf(entry.usage));
    CLI::App* command = parent->add_subcommand(name, std::string(entry.short_help));
    command->fallthrough();
    std::string footer;  // the root's would be inherited otherwise
    // Only a usage with words after the name gets a usage line: "add-directory <path>" has 20
    // characters against 13 for its name, while "sync" equals its name and gets none.
    if (entry.usage.size() > name.size()) {
      // What can be typed: a sub-command is named after the command it hangs under.
      footer = "Usage: brendolax-cli " +
               (entry.parent.empty() ? "" : std::string(entry.parent) + " ") +
               std::string(entry.usage);
    }
    if (!entry.long_help.empty())
      footer += (footer.empty() ? "" : "\n") + std::string(entry.long_help);
    command->footer(footer);
    // The words after the command reach the action unchanged.
    command->add_option("words", args_[command])->expected(0, -1);
    attached_.push_back({command, &entry});
  }

  void AttachHelp() {
    // Static because attached_ keeps a pointer to it after this method returns. Its empty action
    // is what sends Run to PrintHelp.
    static const CommandEntry help{"help [command]", "Help about any command", "", {}, ""};
    CLI::App* command = root_.add_subcommand("help", std::string(help.short_help));
    command->footer("");
    command->add_option("command", args_[command])->expected(0, -1);
    attached_.push_back({command, &help, true});
  }

  // The root's help, or the help of the command named after "help" (the parser takes that name for
  // a command of its own, since the root's commands are open to it).
  void PrintHelp() {
    const CLI::App* target = &root_;
    for (const Attached& a : attached_) {
      // Help itself is parsed too and comes last, so without the second test it would show its own
      // help. If nothing else was parsed, the root stays the target.
      if (a.app->parsed() && !a.help) target = a.app;
    }
    Console::WholeLine(run_.console.out, target->help());
  }

  void LocalFlag(std::string_view name, const std::function<void(CLI::App&)>& add) {
    add(*root_.get_subcommand(std::string(name)));
  }

  Invocation& run_;
  CLI::App root_;
  std::vector<Attached> attached_;
  // Each positional option holds a reference to its vector in here. A map keeps those references
  // valid while later commands add theirs, which a vector of vectors would not.
  std::map<const CLI::App*, std::vector<std::string>> args_;
};

}  // namespace

int Execute(int argc, const char* const* argv, Console console) {
  Invocation run;
  run.console = console;
  run.flags.worker = utils::UsableProcessors();
  run.flags.directory = DefaultDataDirectory(HomeFolder());
  CommandTree tree(run);
  return tree.Run(argc, argv);
}

}  // namespace brendolax::cli
