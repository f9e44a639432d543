/*
 * Runs programs as child processes and collects their output, either in one call that lasts until
 * they end or through a thread that reads while they run. That thread adds to result_.out under
 * mu_ and wakes WaitForOutput; Wait joins it before it waits for the process. The fake service is
 * asked in lines, one answer read for each, and its address stands in this process's environment,
 * where programs started meanwhile inherit it.
 */
#include "cli/testing/cli_process.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "core/api/environment.h"
#include "core/base/format.h"
#include "core/base/stop.h"

namespace brendolax::cli::testing {

namespace fs = std::filesystem;

// Only the pointer `name` is kept, so its text must outlive this object, as a literal does.
ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, const std::string& value)
    : name_(name) {
  // A variable that was not set leaves before_ empty, and the destructor then removes it rather
  // than setting it to "".
  if (const char* before = std::getenv(name)) before_ = before;
  ::setenv(name, value.c_str(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  if (before_) {
    ::setenv(name_, before_->c_str(), 1);
  } else {
    ::unsetenv(name_);
  }
}

std::string CliBinary() { return BX_CLI_BINARY; }

CliResult RunCli(const std::vector<std::string>& args) { return RunCli(CliBinary(), args); }

CliResult RunCli(const std::string& program, const std::vector<std::string>& args) {
  CliResult result;
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  exec::Cmd cmd(program, argv);
  cmd.standard_output = &result.out;
  cmd.standard_error = &result.err;
  (void)cmd.Run();
  // Without a process state the status keeps its initial -1.
  if (cmd.process_state()) result.status = cmd.process_state()->ExitCode();
  return result;
}

RunningCli::RunningCli(const std::string& program, const std::vector<std::string>& args)
    : cmd_(program, {program}) {
  cmd_.args.insert(cmd_.args.end(), args.begin(), args.end());
  cmd_.standard_error = &result_.err;
  auto out = cmd_.StdoutPipe();
  if (!out || !cmd_.Start()) base::StopProgram("brendolax-cli did not start");
  out_ = *out;
  reader_ = std::thread([this] { ReadOutput(); });
}

RunningCli::~RunningCli() {
  // A joinable reader means that Wait has not run yet; destroying a std::thread in that state
  // would terminate the whole test program.
  if (reader_.joinable()) Kill();
}

void RunningCli::ReadOutput() {
  char chunk[4096];
  for (;;) {
    auto n = out_->Read(chunk);
    std::lock_guard lock(mu_);
    // A failed read counts as the end too, so that a waiter wakes at once instead of after the
    // full minute.
    if (!n || *n == 0) {
      done_ = true;
      read_.notify_all();
      return;
    }
    result_.out.append(chunk, *n);
    read_.notify_all();
  }
}

bool RunningCli::WaitForOutput(const std::string& text) {
  std::unique_lock lock(mu_);
  // The text is looked for once more after the wait, so a program that printed it and then ended
  // still gives true. Searching the whole output also finds a text split between two reads.
  return read_.wait_for(lock, std::chrono::minutes(1), [&] {
    return done_ || result_.out.find(text) != std::string::npos;
  }) && result_.out.find(text) != std::string::npos;
}

bool RunningCli::Ended() const {
  siginfo_t info{};
  // WNOWAIT leaves the ended child for Wait to reap. With WNOHANG the call also returns 0 while
  // the child still runs, but si_pid is then 0, so the comparison tells the two apart.
  return ::waitid(P_PID, static_cast<id_t>(cmd_.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == cmd_.pid();
}

void RunningCli::Kill() {
  (void)cmd_.Kill();
  (void)Wait();
}

CliResult RunningCli::Wait() {
  // The output ends with the program; the pipe is read to its end before Wait closes it.
  if (reader_.joinable()) reader_.join();
  (void)cmd_.Wait();
  if (cmd_.process_state()) result_.status = cmd_.process_state()->ExitCode();
  return result_;
}

CliResult LoginThroughForm(const std::string& email, const std::string& password,
                           const std::string& code, const std::vector<std::string>& args) {
  CliResult result;
  // The system interpreter, whose pexpect module the set-up installs.
  std::vector<std::string> argv = {"python3", BX_LOGIN_SCRIPT, BX_CLI_BINARY,
                                   email,     password,        code};
  argv.insert(argv.end(), args.begin(), args.end());
  exec::Cmd cmd("/usr/bin/python3", argv);
  cmd.standard_output = &result.out;
  cmd.standard_error = &result.err;
  (void)cmd.Run();
  if (cmd.process_state()) result.status = cmd.process_state()->ExitCode();
  return result;
}

std::map<std::string, std::string> TreeOf(const std::string& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(root, ec))) return tree;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    // The mode is in octal with its type bits: a 12-byte file with permissions 644 gives "100644
    // 12", a folder with 755 gives "40755 0".
    tree[it->path().string()] =
        base::Sprintf("%o %d", static_cast<int>(st.st_mode),
                      static_cast<int64_t>(S_ISDIR(st.st_mode) ? 0 : st.st_size));
  }
  return tree;
}

LocalFakeService::LocalFakeService() : cmd_(BX_FAKE_SERVICE, {BX_FAKE_SERVICE}) {
  auto in = cmd_.StdinPipe();
  auto out = cmd_.StdoutPipe();
  if (!in || !out || !cmd_.Start()) base::StopProgram("the fake service did not start");
  in_ = *in;
  out_ = *out;
  const std::string listening = ReadLine();
  if (!listening.starts_with("listening ")) base::StopProgram("the fake service did not listen");
  base_url_ = "http://127.0.0.1:" + listening.substr(10);
  local_address_.emplace(api::kLocalBaseUrlVariable, base_url_);
}

LocalFakeService::~LocalFakeService() { End(); }

void LocalFakeService::End() {
  // The destructor calls this again after an explicit End, which must then do nothing.
  if (ended_) return;
  ended_ = true;
  // The runner goes on until its input ends, so waiting before this close would block.
  in_->Close();
  (void)cmd_.Wait();
}

std::string LocalFakeService::Ask(const std::string& line) {
  if (!in_->Write(line + "\n")) return "";
  return ReadLine();
}

std::string LocalFakeService::ReadLine() {
  for (;;) {
    // What follows the line break stays in buffered_ for the next call. An end of output or a
    // failed read gives "", the same as an empty line.
    if (const size_t end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    char chunk[256];
    auto n = out_->Read(chunk);
    if (!n || *n == 0) return "";
    buffered_.append(chunk, *n);
  }
}

}  // namespace brendolax::cli::testing
