// The stateful fake of the service as a program of its own, at the address of
// the LOCAL environment, for tests that run brendolax-cli as a process. It
// prints "listening" once it accepts connections and ends when its standard
// input ends. Lines on its input:
//   second-factor <code>   a login must carry this code from now on
//   stored                 answers "stored <n>": the uploads whose bodies it
//   holds originals <folder>     answers "opened <k> of <n>": how many of the
//   folder's n files
//                          are, byte for byte, the original of a confirmed
//                          upload once it is opened with its medium key
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>

#include "core/api/testing/stateful_fake.h"
#include "core/base/format.h"
#include "core/crypto/seal.h"

namespace {

using brendolax::api::testing::FakeState;
namespace crypto = brendolax::crypto;

constexpr int kLocalPort = 8383;

// The original of a medium as stored: the whole file, or a video's chunks in order.
std::optional<std::string> OpenOriginal(FakeState& s, int64_t id, const crypto::Bytes& key) {
  const auto open = [&](const std::string& object) -> std::optional<std::string> {
    auto it = s.storage.objects.find(object);
    if (it == s.storage.objects.end() || !it->second.body) return std::nullopt;
    auto plain = crypto::Decrypt(crypto::AsBytes(*it->second.body), key);
    if (!plain) return std::nullopt;
    return std::string(plain->begin(), plain->end());
  };
  if (auto whole = open(std::to_string(id) + "/orig")) return whole;
  std::string joined;
  for (int chunk = 0;; ++chunk) {
    auto part = open(brendolax::base::Sprintf("%d/chunks/orig/%04d", id, chunk));
    if (!part) break;
    joined += *part;
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

std::string CountOriginals(FakeState& s, const std::string& folder) {
  std::set<std::string> originals;
  for (const auto& [id, medium] : s.creations.media) {
    if (!medium.confirmed) continue;
    if (auto original = OpenOriginal(s, id, medium.medium_key)) originals.insert(*original);
  }
  int files = 0;
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    opened += originals.contains(bytes);
  }
  return brendolax::base::Sprintf("opened %d of %d", opened, files);
}

}  // namespace

int main() {
  brendolax::api::testing::StatefulFake fake(kLocalPort);
  std::cout << "listening" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.starts_with("second-factor ")) {
      const std::string code = line.substr(14);
      fake.With([&](FakeState& s) { s.login.second_factor = code; });
      std::cout << "ok" << std::endl;
    } else if (line == "stored") {
      const auto n = fake.With([](FakeState& s) {
        return std::ranges::count_if(s.storage.objects,
                                     [](const auto& entry) { return entry.second.body.has_value(); });
      });
      std::cout << "stored " << n << std::endl;
    } else if (line == "confirmed") {
      const auto n = fake.With([](FakeState& s) {
        return std::ranges::count_if(s.creations.media, [](const auto& entry) {
          return entry.second.confirmed.has_value();
        });
      });
      std::cout << "confirmed " << n << std::endl;
    } else if (line.starts_with("originals ")) {
      const std::string folder = line.substr(10);
      std::cout << fake.With([&](FakeState& s) { return CountOriginals(s, folder); }) << std::endl;
    } else {
      std::cout << "unknown " << line << std::endl;
    }
  }
  return 0;
}
