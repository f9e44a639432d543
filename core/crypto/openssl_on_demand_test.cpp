// The first libcrypto call of a process racing the load of a library whose constructor
// initialises OpenSSL, as the media module's cpp-httplib does. A process makes its first
// load once, so each race runs in a fresh child: this test binary run again on this test.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto/random.h"

extern char** environ;

namespace brendolax::crypto {
namespace {

constexpr const char* kChildVariable = "BX_OPENSSL_FIRST_LOAD_CHILD";
constexpr const char* kTestName =
    "OpenSslOnDemandTest.FirstCallWhileALibraryInitialisesOpenSslEnds";

// The race itself, in the child: 0 when both threads got through.
int RaceFirstCall() {
  std::barrier start(2);
  bool loaded = false;
  bool filled = false;
  std::thread loader([&] {
    start.arrive_and_wait();
    loaded = dlopen("libcpp-httplib.so.0.11", RTLD_NOW | RTLD_LOCAL) != nullptr;
  });
  std::thread caller([&] {
    start.arrive_and_wait();
    std::array<uint8_t, 8> bytes{};
    filled = FillRandom(bytes).has_value();
  });
  loader.join();
  caller.join();
  return loaded && filled ? 0 : 1;
}

// Runs the current test in a child and waits at most `limit` for it: its exit status, or -1 when it
// had not ended by then (it is killed).
int RunChild(std::chrono::milliseconds limit) {
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name();
  std::vector<std::string> env = {std::string(kChildVariable) + "=1"};
  for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::array<char*, 3> argv = {const_cast<char*>("/proc/self/exe"),
                               const_cast<char*>(filter.c_str()), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -2;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Were the wrappers seen by the libraries loaded, about half of these races would hang: the
// loading thread, inside the dynamic loader's lock, would wait for the function table that
// the other thread loads libcrypto for, which waits for that lock.
TEST(OpenSslOnDemandTest, FirstCallWhileALibraryInitialisesOpenSslEnds) {
  if (std::getenv(kChildVariable)) std::_Exit(RaceFirstCall());
  constexpr int kRuns = 20;
  for (int run = 1; run <= kRuns; ++run) {
    const int status = RunChild(std::chrono::seconds(5));
    ASSERT_NE(status, -1) << "run " << run << " of " << kRuns << " hung";
    ASSERT_EQ(status, 0) << "run " << run << " of " << kRuns << " failed";
  }
}

}  // namespace
}  // namespace brendolax::crypto
