// The stateful fake of the service as a program of its own at a free port of
// 127.0.0.1, for tests that run brendolax-cli as a process. It prints
// "listening <port>" once it accepts connections and ends when its standard
// input ends. Lines on its input:
//   second-factor <code>   a login must carry this code from now on
//   stored                 answers "stored <n>": the uploads whose bodies it
//   holds originals <folder>     answers "opened <k> of <n>": how many of the
//   folder's n files
//                          are, byte for byte, the original of a confirmed
//                          upload once it is opened with its medium key
//   serve-uploads          the stored uploads become the media files that downloads
//                          fetch (a video's chunks with their playlist); answers
//                          "serving <n>" with the number of media
//   reply <method> <path> <status>   every later request of the route gets the
//                          status with an empty body; answers "ok"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "core/api/testing/stateful_fake.h"
#include "core/base/format.h"
#include "core/crypto/seal.h"

namespace {

using brendolax::api::testing::FakeState;
namespace crypto = brendolax::crypto;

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

// Serves each stored original as the service hands it out again: a whole file at the media
// address, a video's chunks through its playlist, in the order they were uploaded.
int ServeUploads(FakeState& s) {
  std::map<int64_t, std::string> playlists;
  std::set<int64_t> media;
  for (const auto& [object, stored] : s.storage.objects) {
    if (!stored.body) continue;
    const size_t slash = object.find('/');
    const int64_t id = std::stoll(object.substr(0, slash));
    const std::string rest = object.substr(slash + 1);
    std::string chunk;
    if (rest.starts_with("chunks/orig/")) {
      chunk = rest.substr(12);
      playlists[id] +=
          brendolax::base::Sprintf("/api/v1/media/url?id=%d&rep=orig&chunk=%s\n", id, chunk);
    } else if (rest != "orig") {
      continue;
    }
    s.media_files.bodies[{id, "orig", chunk}] = std::make_shared<const std::string>(*stored.body);
    media.insert(id);
  }
  for (const auto& [id, segments] : playlists) {
    s.media_files.playlists[{id, "orig"}] = "#EXTM3U\n" + segments;
  }
  return static_cast<int>(media.size());
}

}  // namespace

int main() {
  brendolax::api::testing::StatefulFake fake;
  // The storage's redirects name a whole address, as the service's do: the thumbnail
  // downloads of the program follow no other.
  fake.With([&](FakeState& s) { s.media_files.location_origin = fake.BaseUrl(); });
  std::cout << "listening " << fake.service().port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.starts_with("second-factor ")) {
      const std::string code = line.substr(14);
      fake.With([&](FakeState& s) { s.login.second_factor = code; });
      std::cout << "ok" << std::endl;
    } else if (line == "stored") {
      const auto n = fake.With([](FakeState& s) {
        return std::ranges::count_if(
            s.storage.objects, [](const auto& entry) { return entry.second.body.has_value(); });
      });
      std::cout << "stored " << n << std::endl;
    } else if (line == "confirmed") {
      const auto n = fake.With([](FakeState& s) {
        return std::ranges::count_if(s.creations.media, [](const auto& entry) {
          return entry.second.confirmed.has_value();
        });
      });
      std::cout << "confirmed " << n << std::endl;
    } else if (line == "serve-uploads") {
      std::cout << "serving " << fake.With(ServeUploads) << std::endl;
    } else if (line.starts_with("reply ")) {
      std::istringstream words(line.substr(6));
      std::string method, path;
      int status = 0;
      words >> method >> path >> status;
      fake.service().SetReply(method, path, {.status = status, .content_type = "text/plain"});
      std::cout << "ok" << std::endl;
    } else if (line.starts_with("originals ")) {
      const std::string folder = line.substr(10);
      std::cout << fake.With([&](FakeState& s) { return CountOriginals(s, folder); }) << std::endl;
    } else {
      std::cout << "unknown " << line << std::endl;
    }
  }
  return 0;
}
