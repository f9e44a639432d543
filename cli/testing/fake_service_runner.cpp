// The stateful fake of the service as a program of its own, at the address of the LOCAL
// environment, for tests that run brendolax-cli as a process. It prints "listening" once
// it accepts connections and ends when its standard input ends. Lines on its input:
//   second-factor <code>   a login must carry this code from now on
//   stored                 answers "stored <n>": the uploads whose bodies it holds
#include <iostream>
#include <string>

#include "core/api/testing/stateful_fake.h"

namespace {

constexpr int kLocalPort = 8383;

}  // namespace

int main() {
  using brendolax::api::testing::FakeState;
  brendolax::api::testing::StatefulFake fake(kLocalPort);
  std::cout << "listening" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.starts_with("second-factor ")) {
      const std::string code = line.substr(14);
      fake.With([&](FakeState& s) { s.login.second_factor = code; });
      std::cout << "ok" << std::endl;
    } else if (line == "stored") {
      const size_t n = fake.With([](FakeState& s) {
        size_t count = 0;
        for (const auto& [key, object] : s.storage.objects) count += object.body.has_value();
        return count;
      });
      std::cout << "stored " << n << std::endl;
    } else {
      std::cout << "unknown " << line << std::endl;
    }
  }
  return 0;
}
