// The stateful fake of the service as a program of its own on 127.0.0.1, at the
// port given as its one argument or else a free one, for tests that run
// brendolax-cli as a process and for trying the program by hand. It prints
// "listening <port>" once it accepts connections, the test account's e-mail
// address and password on standard error, keeps everything in memory, and ends
// when its standard input ends. Lines on its input:
//   second-factor <code>   a login must carry this code from now on
//   stored                 answers "stored <n>": the uploads whose bodies it holds
//   confirmed              answers "confirmed <n>": the media whose uploads were confirmed
//   originals <folder>     answers "opened <k> of <n>": how many of the folder's n files
//                          are, byte for byte, the original of a confirmed upload (a
//                          live photo's video among them) once opened with its medium key
//   serve-uploads          the stored uploads become the media files that downloads
//                          fetch (a video's chunks with their playlist); answers
//                          "serving <n>" with the number of media
//   reply <method> <path> <status>   every later request of the route gets the
//                          status with an empty body; answers "ok"
//   hold-puts [<text>]     every later PUT to the storage (only those whose request line
//                          holds the text, when one is given) waits (at most two minutes)
//                          until release-puts; answers "ok"
//   release-puts           lets the waiting PUTs and every later one through; "ok"
//   mark-requests          later wait-request lines look only at requests from here on;
//                          answers "ok"
//   wait-request <text>    waits (at most a minute) until a request line holding the
//                          text has arrived since the mark; answers "seen <line>" or
//                          "timeout"
//   requests               answers "requests" and, after a blank each, the request
//                          lines since the mark joined by " | "
//   hold-next <method> <path> applied|dropped [<n>]   the next request of the route (the
//                          next n) waits at the fake until release, having taken effect
//                          first (its answer is what waits) or never taking effect;
//                          answers "ok"
//   wait-held              waits (at most a minute) until a request is held; answers
//                          "held" or "timeout"
//   release                lets the held requests go on and drops every hold that has not
//                          struck; answers "ok"
//   label-ids              answers the ids of the label stream's records that are not
//                          deleted, in ascending order, separated by blanks
//   other-device-hide <name>   another device of the account hides the confirmed
//                          medium of that file name; answers "ok" or "missing"
//   media-flags <name>     answers "liked=<0|1> hidden=<0|1>" of the confirmed medium
//                          of that file name as the media stream holds it, or "missing"
//   other-device-add <n>   another device of the account adds n photos
//                          ("remote-<i>.jpg"), each with two labels (one of them shared)
//                          and a face of the person "Ada", and files the first into
//                          its album "Beach"; answers "ok"
//   relations <name>       answers "labels <ids> faces <face>=<person> ..." of the medium
//                          of that file name as its record on the service holds them
//                          (ids ascending, 0 for a face in no person), or "missing"
//   albums                 answers "<name>(<cover>)=<file>,<file>;..." for the account's
//                          albums that are not deleted (the default collection aside),
//                          each with the file names of its cover and its media, in order
//   changes                answers the number of requests other than GET that have
//                          arrived: those that may have changed what the service holds
//   clone                  starts a second fake, at a free port of its own, holding a copy
//                          of every record, knob and upload of this one; answers
//                          "listening <port>" (a clone made before ends)
//   clone <line>           the line, answered by the clone
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/api/testing/other_device.h"
#include "core/api/testing/stateful_fake.h"
#include "core/api/testing/test_account.h"
#include "core/base/format.h"
#include "core/crypto/seal.h"

namespace {

using brendolax::api::testing::FakeState;
using brendolax::api::testing::HeldPuts;
using brendolax::api::testing::LabelMessage;
namespace crypto = brendolax::crypto;

// A stored object opened with the medium key.
std::optional<std::string> OpenObject(FakeState& s, const std::string& object,
                                      const crypto::Bytes& key) {
  auto it = s.storage.objects.find(object);
  if (it == s.storage.objects.end() || !it->second.body) return std::nullopt;
  auto plain = crypto::Decrypt(crypto::AsBytes(*it->second.body), key);
  if (!plain) return std::nullopt;
  return std::string(plain->begin(), plain->end());
}

// The original of a medium as stored: the whole file, or a video's chunks in order.
std::optional<std::string> OpenOriginal(FakeState& s, int64_t id, const crypto::Bytes& key) {
  const auto open = [&](const std::string& object) { return OpenObject(s, object, key); };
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
    // A live photo's video goes as it was taken beside the still.
    if (auto video = OpenObject(s, std::to_string(id) + "/live_orig", medium.medium_key)) {
      originals.insert(*video);
    }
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

// Holds the next requests of the route that `words` name ("PUT /api/v1/media/push applied",
// with a count after it for more than one).
std::string HoldNext(brendolax::api::testing::StatefulFake& fake, const std::string& words) {
  std::istringstream in(words);
  std::string method, path, effect;
  in >> method >> path >> effect;
  if (effect != "applied" && effect != "dropped") return "unknown " + effect;
  int count = 1;
  if (!in.eof() && !(in >> count)) return "unknown count";
  int nth = 1;
  for (const auto& request : fake.service().Requests()) {
    nth += request.method == method && request.path == path;
  }
  const brendolax::api::testing::Fault fault{
      .drop_connection = effect == "dropped", .applied = effect == "applied", .hold = true};
  fake.With([&](FakeState& s) {
    for (int i = 0; i < count; ++i) s.faults.Add(method, path, nth + i, fault);
  });
  return "ok";
}

// Whether a request came to be held within a minute.
bool WaitUntilHeld(brendolax::api::testing::StatefulFake& fake) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::atomic<bool> waiting{true};
  // The wait looks at its deadline whenever it is woken.
  std::thread ticker([&] {
    while (waiting) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      fake.WakeHoldWaiters();
    }
  });
  const bool held = fake.WaitUntilHeld([&] { return std::chrono::steady_clock::now() > deadline; });
  waiting = false;
  ticker.join();
  return held;
}

// The confirmed medium whose record names the file `name`.
std::optional<int64_t> ConfirmedNamed(FakeState& s, const std::string& name) {
  for (const auto& [id, medium] : s.creations.media) {
    if (medium.confirmed && medium.meta_data.name == name) return id;
  }
  return std::nullopt;
}

// Photos of another device of the account, in the default collection, whose records carry
// labels and a face of a person: what a pull must store with each page.
void AddOtherDeviceMedia(FakeState& s, int count) {
  const brendolax::api::testing::OtherDevice device;
  const auto label = [&](int type, const std::string& value) {
    return s.labels.Put(device.Label(LabelMessage(type, value), s.NewId()), s.now)
        .default_fields.id;
  };
  const brendolax::api::ID person = label(10, "Ada");
  const brendolax::api::ID shared = label(6, "holiday");
  brendolax::api::Collection album =
      device.SealCollection("Beach", s.NewId(), brendolax::api::testing::NewCollectionKey());
  for (int i = 0; i < count; ++i) {
    brendolax::api::MediaMetaData meta;
    meta.name = brendolax::base::Sprintf("remote-%d.jpg", i);
    meta.file_size = 1000;
    meta.width = 4;
    meta.height = 3;
    meta.timestamp = brendolax::base::Time::FromUnix(1700000000 + i * 86400);
    meta.sha1_hash = crypto::Bytes(20, static_cast<uint8_t>(i + 1));
    meta.search_labels = {shared, label(1, meta.name + " place")};
    meta.face_embeddings.push_back({.embedding = std::vector<float>(128, 0.01f * (i + 1)),
                                    .model = 1,
                                    .top_left_x = 0.25f,
                                    .top_left_y = 0.25f,
                                    .width = 0.5f,
                                    .height = 0.5f,
                                    .cluster_id = person,
                                    .id = 9000 + i});
    const brendolax::api::ID id = s.NewId();
    s.media.Put(device.Medium(meta, id), s.now);
    s.memberships.Put({.media_id = id, .collection_id = s.account.default_collection_id}, s.now);
    if (i > 0) continue;
    album.cover_media_id = id;
    s.collections.Put(album, s.now);
    s.memberships.Put({.media_id = id, .collection_id = album.default_fields.id}, s.now);
  }
}

// The labels and faces of the medium whose record names the file `name`.
std::string RecordRelations(FakeState& s, const std::string& name) {
  const brendolax::api::testing::OtherDevice device;
  for (const brendolax::api::MediaWithKey& record : s.media.All()) {
    if (record.media.default_fields.status == brendolax::api::MediaStatus::kDeleted) continue;
    const auto meta = device.MetaData(record.media, device.MediumKey(record));
    if (meta.name != name) continue;
    std::set<int64_t> labels;
    for (const brendolax::api::ID& label : meta.search_labels) labels.insert(label.Value());
    std::string answer = "labels";
    for (int64_t label : labels) answer += " " + std::to_string(label);
    std::map<int64_t, int64_t> faces;
    for (const auto& face : meta.face_embeddings) {
      faces[face.id] = face.cluster_id ? face.cluster_id->Value() : 0;
    }
    answer += " faces";
    for (const auto& [face, person] : faces)
      answer += brendolax::base::Sprintf(" %d=%d", face, person);
    return answer;
  }
  return "missing";
}

// The albums of the account and their media, by name.
std::string Albums(FakeState& s) {
  const brendolax::api::testing::OtherDevice device;
  std::map<int64_t, std::string> names;  // of the media, by id
  for (const brendolax::api::MediaWithKey& record : s.media.All()) {
    names[record.media.default_fields.id.Value()] =
        device.MetaData(record.media, device.MediumKey(record)).name;
  }
  std::multimap<std::string, std::set<std::string>> albums;
  for (const brendolax::api::Collection& album : s.collections.All()) {
    const brendolax::api::ID id = album.default_fields.id;
    if (id == s.account.default_collection_id ||
        album.default_fields.status == brendolax::api::CollectionStatus::kDeleted) {
      continue;
    }
    auto key = crypto::Decrypt(album.cry_key.value_or(crypto::Bytes{}), s.account.index_key);
    auto name = key ? crypto::Decrypt(album.cry_name.value_or(crypto::Bytes{}), *key) : key;
    std::set<std::string> media;
    for (const brendolax::api::CollectionMedia& m : s.memberships.All()) {
      if (m.collection_id == id && m.status == brendolax::api::CollectionMediaKeyStatus::kMember) {
        media.insert(names[m.media_id.Value()]);
      }
    }
    std::string shown = name ? std::string(name->begin(), name->end()) : "?";
    shown += "(" + (album.cover_media_id ? names[album.cover_media_id->Value()] : "") + ")";
    albums.emplace(std::move(shown), std::move(media));
  }
  std::string answer;
  for (const auto& [name, media] : albums) {
    answer += (answer.empty() ? "" : ";") + name + "=";
    for (const std::string& medium : media) {
      answer += (answer.ends_with('=') ? "" : ",") + medium;
    }
  }
  return answer;
}

// The first request line from `mark` on that holds `text`, once it has arrived.
std::string WaitForRequest(brendolax::api::testing::StatefulFake& fake, size_t mark,
                           const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::vector<std::string> lines = fake.service().RequestLines();
    for (size_t i = mark; i < lines.size(); ++i) {
      if (lines[i].find(text) != std::string::npos) return "seen " + lines[i];
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "timeout";
}

// One fake and the test's mark in its requests.
struct Runner {
  explicit Runner(int port = 0) : fake(port) {}
  brendolax::api::testing::StatefulFake fake;
  size_t mark = 0;
};

// The answer to one line of the test about `r`.
std::string Answer(Runner& r, const std::string& line) {
  if (line.starts_with("second-factor ")) {
    const std::string code = line.substr(14);
    r.fake.With([&](FakeState& s) { s.login.second_factor = code; });
    return "ok";
  }
  if (line == "stored") {
    const auto n = r.fake.With([](FakeState& s) {
      return std::ranges::count_if(s.storage.objects,
                                   [](const auto& entry) { return entry.second.body.has_value(); });
    });
    return "stored " + std::to_string(n);
  }
  if (line == "confirmed") {
    const auto n = r.fake.With([](FakeState& s) {
      return std::ranges::count_if(
          s.creations.media, [](const auto& entry) { return entry.second.confirmed.has_value(); });
    });
    return "confirmed " + std::to_string(n);
  }
  if (line == "serve-uploads") {
    return "serving " + std::to_string(r.fake.With(ServeUploads));
  }
  if (line.starts_with("reply ")) {
    std::istringstream words(line.substr(6));
    std::string method, path;
    int status = 0;
    words >> method >> path >> status;
    r.fake.service().SetReply(method, path, {.status = status, .content_type = "text/plain"});
    return "ok";
  }
  if (line == "hold-puts" || line.starts_with("hold-puts ")) {
    const std::string only = line.size() > 10 ? line.substr(10) : "";
    r.fake.With([&](FakeState& s) {
      s.storage.hold = std::make_shared<HeldPuts>(std::chrono::minutes(2), only);
    });
    return "ok";
  }
  if (line == "release-puts") {
    const auto hold = r.fake.With([](FakeState& s) { return std::exchange(s.storage.hold, {}); });
    if (hold) hold->Release();
    return "ok";
  }
  if (line == "mark-requests") {
    r.mark = r.fake.service().RequestCount();
    return "ok";
  }
  if (line == "requests") {
    const std::vector<std::string> lines = r.fake.service().RequestLines();
    std::string answer = "requests";
    for (size_t i = r.mark; i < lines.size(); ++i) {
      answer += (i == r.mark ? " " : " | ") + lines[i];
    }
    return answer;
  }
  if (line.starts_with("wait-request ")) {
    return WaitForRequest(r.fake, r.mark, line.substr(13));
  }
  if (line.starts_with("hold-next ")) {
    return HoldNext(r.fake, line.substr(10));
  }
  if (line == "wait-held") {
    return WaitUntilHeld(r.fake) ? "held" : "timeout";
  }
  if (line == "release") {
    r.fake.With([](FakeState& s) { s.faults.Clear(); });
    r.fake.ReleaseHold();
    return "ok";
  }
  if (line == "label-ids") {
    return r.fake.With([](FakeState& s) {
      std::set<std::string> ids;
      for (const auto& label : s.labels.All()) {
        if (label.default_fields.status == brendolax::api::SearchLabelStatus::kDeleted) continue;
        ids.insert(label.default_fields.id.String());
      }
      std::string joined;
      for (const std::string& id : ids) joined += (joined.empty() ? "" : " ") + id;
      return joined;
    });
  }
  if (line.starts_with("other-device-hide ")) {
    return r.fake.With([&](FakeState& s) {
      const auto id = ConfirmedNamed(s, line.substr(18));
      const bool changed =
          id && s.media.Change({*id, 0}, s.now, [](auto& record) { record.media.hidden = true; });
      return changed ? "ok" : "missing";
    });
  }
  if (line.starts_with("media-flags ")) {
    return r.fake.With([&](FakeState& s) -> std::string {
      const auto id = ConfirmedNamed(s, line.substr(12));
      const auto record = id ? s.media.Get({*id, 0}) : std::nullopt;
      if (!record) return "missing";
      return brendolax::base::Sprintf("liked=%d hidden=%d", record->media.liked ? 1 : 0,
                                      record->media.hidden ? 1 : 0);
    });
  }
  if (line.starts_with("other-device-add ")) {
    const int count = std::stoi(line.substr(17));
    r.fake.With([&](FakeState& s) { AddOtherDeviceMedia(s, count); });
    return "ok";
  }
  if (line.starts_with("relations ")) {
    return r.fake.With([&](FakeState& s) { return RecordRelations(s, line.substr(10)); });
  }
  if (line == "albums") return r.fake.With(Albums);
  if (line == "changes") {
    return std::to_string(std::ranges::count_if(
        r.fake.service().Requests(), [](const auto& request) { return request.method != "GET"; }));
  }
  if (line.starts_with("originals ")) {
    const std::string folder = line.substr(10);
    return r.fake.With([&](FakeState& s) { return CountOriginals(s, folder); });
  }
  return "unknown " + line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && !std::all_of(argv[1], argv[1] + std::strlen(argv[1]), ::isdigit))) {
    std::cerr << "usage: bx-fake-service [port]" << std::endl;
    return 2;
  }
  Runner runner(argc == 2 ? std::atoi(argv[1]) : 0);
  std::unique_ptr<Runner> clone;
  std::cout << "listening " << runner.fake.service().port() << std::endl;
  const auto& account = brendolax::api::testing::TestAccount::Primary();
  std::cerr << "log in as " << account.email << " with the password \"" << account.password
            << "\"; end the service by ending its input (Ctrl-D)" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "clone") {
      clone.reset();
      clone = std::make_unique<Runner>();
      const FakeState state = runner.fake.With([](FakeState& s) { return s; });
      clone->fake.With([&](FakeState& s) {
        // The clone's uploads go to the clone.
        const std::string storage = s.storage.base_url;
        s = state;
        s.storage.base_url = storage;
      });
      std::cout << "listening " << clone->fake.service().port() << std::endl;
    } else if (line.starts_with("clone ")) {
      std::cout << (clone ? Answer(*clone, line.substr(6)) : "no clone") << std::endl;
    } else {
      std::cout << Answer(runner, line) << std::endl;
    }
  }
  return 0;
}
