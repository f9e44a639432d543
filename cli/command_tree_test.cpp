// The parser's side of the program, run in-process: what it accepts and what it refuses before any
// library is opened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/base/testing/temp_folder.h"

namespace brendolax::cli {
namespace {

using ::testing::HasSubstr;

// A status of -1 means the pipes could not be made and nothing was run.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Reads until end of file, which comes only once the write end is closed, so ExecuteArgs closes
// both write ends first. Closes the descriptor it is given.
std::string Drain(int fd) {
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, n);
  ::close(fd);
  return text;
}

// The argv pointers point into the strings of args, so the program's name is put in before they
// are collected and args is left alone afterwards.
Outcome ExecuteArgs(std::vector<std::string> args) {
  args.insert(args.begin(), "brendolax-cli");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {-1, "", ""};
  const int status = Execute(static_cast<int>(argv.size()), argv.data(), Console{out[1], err[1]});
  ::close(out[1]);
  ::close(err[1]);
  return {status, Drain(out[0]), Drain(err[0])};
}

// With no command parsed, Run prints the root's help and counts that as success; the second text
// shows that the list of commands is part of it.
TEST(CommandTree, WithoutArgumentsPrintsTheHelp) {
  const Outcome o = ExecuteArgs({});
  EXPECT_EQ(o.status, 0);
  EXPECT_THAT(o.out, HasSubstr("brendolax-cli gives you command line access"));
  EXPECT_THAT(o.out, HasSubstr("fetch-thumbnails"));
}

// The two spellings take different ways through Run: "help x" parses and ends in PrintHelp, while
// "x --help" leaves the parser as an exception whose exit code is 0.
TEST(CommandTree, HelpOfACommandShowsItsLongText) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"help", "fetch-thumbnails"},
        std::vector<std::string>{"fetch-thumbnails", "--help"}}) {
    const Outcome o = ExecuteArgs(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_THAT(o.out, HasSubstr("Fetch thumbnails for all media, repr can be one of: 150sq, "
                                 "250h, 1920le, orig"));
  }
}

// The cases are an unknown command, an unknown flag, a worker count that is no number, an option
// without its value, and a short form that --quiet does not have. The data folder is only named,
// not made, so its absence afterwards shows that the run stopped before using it.
TEST(CommandTree, ParseErrorsEndWithTheirTextAndOpenNothing) {
  base::testing::TempFolder folder;
  const std::string dir = folder.Join("data");
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"frobnicate"}, "frobnicate"},
      {{"sync", "--frob"}, "--frob"},
      {{"index", "--worker", "many"}, "many"},
      {{"login", "--username"}, "--username"},
      {{"logout", "-q"}, "-q"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--directory", dir});
    const Outcome o = ExecuteArgs(args);
    EXPECT_EQ(o.status, 1) << c.error;
    EXPECT_THAT(o.err, HasSubstr(c.error));
    EXPECT_FALSE(std::filesystem::exists(dir)) << c.error;
  }
}

// A command given too few words is a usage error: the hint on standard error, status 1, and no
// library opened (so it needs no login either).
TEST(CommandTree, CommandsThatNeedAnArgumentHintAndFailWithoutOpeningTheLibrary) {
  base::testing::TempFolder folder;
  const std::string dir = folder.Join("data");
  const struct {
    std::vector<std::string> args;
    std::string hint;
  } cases[] = {
      {{"set-flags"}, "Please provide feature flags"},
      {{"get-flag"}, "Please provide feature flags"},
      {{"sync", "add-directory"}, "Please provide a directory path"},
      {{"sync", "remove-directory"}, "Please provide a directory path"},
      {{"takeout"}, "Please provide a path to the takeout archive"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> full = c.args;
    // Here the flag follows the command, even a sub-command of "sync", and reaches the root
    // through fallthrough. It is not counted among the command's words, so the action still sees
    // none.
    full.insert(full.end(), {"--directory", dir});
    const Outcome o = ExecuteArgs(full);
    EXPECT_EQ(o.status, 1) << c.args.back();
    EXPECT_EQ(o.out, "") << c.args.back();
    // Compared whole: these lines parse well and the action refuses them, so the parser's long
    // help must not appear.
    EXPECT_EQ(o.err, "❌ " + c.hint + "\n") << c.args.back();
    EXPECT_FALSE(std::filesystem::exists(dir));
  }
}

// The parser's own short help flag, the exit statuses a script reads, and a usage line that can be
// typed as it stands.
TEST(CommandTree, HelpNamesTheExitStatusesAndUsageLinesThatCanBeTyped) {
  const Outcome root = ExecuteArgs({"-h"});
  EXPECT_EQ(root.status, 0) << root.err;
  EXPECT_THAT(root.out, HasSubstr("Exit statuses:\n  0  the command did its work\n  1  "));
  EXPECT_THAT(root.out, HasSubstr("\n  3  it did part of its work"));

  const Outcome sub = ExecuteArgs({"sync", "add-directory", "-h"});
  EXPECT_EQ(sub.status, 0) << sub.err;
  // The parent's name has to stand in the usage line, or the line could not be typed as shown.
  EXPECT_THAT(sub.out, HasSubstr("Usage: brendolax-cli sync add-directory <path>"));
  EXPECT_THAT(ExecuteArgs({"get-flag", "--help"}).out,
              HasSubstr("Usage: brendolax-cli get-flag <flag_name>"));
}

}  // namespace
}  // namespace brendolax::cli
