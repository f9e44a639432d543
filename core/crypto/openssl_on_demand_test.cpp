// The first libcrypto call of a process racing the load of a library whose constructor
// initialises OpenSSL, as the media module's cpp-httplib does. A process makes its first
// load once, so each race runs in a fresh child: this test binary run again on this test.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/base/context.h"
#include "core/crypto/random.h"
#include "core/exec/cmd.h"

namespace brendolax::crypto {
namespace {

constexpr const char* kChildVariable = "BX_OPENSSL_FIRST_LOAD_CHILD";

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

// Runs the current test again in a child, which the deadline kills when it has not ended by
// then.
base::Result<> RunChild(base::Duration limit) {
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  exec::Cmd child("/proc/self/exe",
                  {"/proc/self/exe",
                   std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name()});
  std::vector<std::string> env = child.Environ();
  env.push_back(std::string(kChildVariable) + "=1");
  child.env = std::move(env);
  const base::CancellableContext deadline = base::WithTimeout(base::Context::Background(), limit);
  return child.Run(deadline.ctx);
}

// Were the wrappers seen by the libraries loaded, about half of these races would hang: the
// loading thread, inside the dynamic loader's lock, would wait for the function table that
// the other thread loads libcrypto for, which waits for that lock.
TEST(OpenSslOnDemandTest, FirstCallWhileALibraryInitialisesOpenSslEnds) {
  if (std::getenv(kChildVariable)) std::_Exit(RaceFirstCall());
  constexpr int kRuns = 20;
  for (int run = 1; run <= kRuns; ++run) {
    const base::Result<> ran = RunChild(std::chrono::seconds(5));
    ASSERT_FALSE(!ran && ran.error().Is(base::ErrDeadlineExceeded()))
        << "run " << run << " of " << kRuns << " hung";
    ASSERT_TRUE(ran) << "run " << run << " of " << kRuns << " failed: " << ran.error().Message();
  }
}

}  // namespace
}  // namespace brendolax::crypto
