// Requests to the local media web service for a cached 2 MB video chunk and for a cached
// playlist (rewritten on every answer), against `python3 -m http.server` serving the
// same bytes from disk. Each request opens its own connection, as the Python server
// closes every one; 1 client thread gives the latency, 4 the throughput.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/base/testing/temp_folder.h"
#include "core/cache/key.h"
#include "core/webservice/testing/web_service_fixture.h"

// POSIX leaves this declaration to the program; posix_spawnp gets it so that Python runs with this
// process's environment.
extern char** environ;

namespace brendolax::webservice {
namespace {

constexpr size_t kChunkBytes = 2 * 1024 * 1024;
constexpr int kSegments = 300;

std::string ChunkBytes() {
  std::string bytes(kChunkBytes, '\0');
  // The product is shifted first and then cut to its low 8 bits: i = 1 gives 2654435761 >> 24 =
  // 158, byte 0x9E. The bytes vary but come out the same in each run.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 24);
  return bytes;
}

// A two-hour video's playlist as the service sends it.
std::string PlaylistText() {
  std::string text =
      "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:6\n"
      "#EXT-X-MAP:URI=\"/api/v1/media/url?id=78&rep=1920le&chunk=0\"\n";
  // Starts at 1 because the EXT-X-MAP line already names chunk 0.
  for (int i = 1; i <= kSegments; ++i) {
    text += "#EXTINF:6.006,\n/api/v1/media/url?id=78&rep=1920le&chunk=" + std::to_string(i) + "\n";
  }
  return text + "#EXT-X-ENDLIST\n";
}

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back. The
// socket is closed so that Python can bind the same number.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // The port is held in network byte order: without ntohs, 8080 (0x1F90) would read as 36895
  // (0x901F) on a little-endian machine.
  return ntohs(addr.sin_port);
}

// Both servers with the same bytes: the web service's in its cache, Python's in files.
struct Servers {
  Servers() {
    f.cf.library().log().level()->SetLevel(base::kLevelError);
    f.cf.library().library().log().level()->SetLevel(base::kLevelError);
    f.cf.log().level()->SetLevel(base::kLevelError);
    f.log.level()->SetLevel(base::kLevelError);
    f.InsertMedium(2, "78", 2);
    const std::string chunk = ChunkBytes();
    const std::string playlist = PlaylistText();
    (void)cache::PutByteSlice(*f.cf.cache(), crypto::AsBytes(chunk), cache::NewVideoChunkKey(2, 1));
    (void)cache::PutByteSlice(*f.cf.cache(), crypto::AsBytes(playlist), cache::NewPlaylistKey(2));
    // Started after the cache is filled, so that the first request already finds both entries.
    f.Start();
    files.Write("chunk.m4s", chunk);
    files.Write("playlist.m3u8", playlist);

    const std::string port = std::to_string(FreePort());
    const std::string dir = files.path();
    // The array points into port and dir, which must stay alive and unchanged until the spawn call
    // returns.
    const char* argv[] = {"python3",   "-m",          "http.server", port.c_str(), "--bind",
                          "127.0.0.1", "--directory", dir.c_str(),   nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // http.server writes a line to standard error for each request, which would mix with the
    // benchmark's results.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&python, "python3", &actions, nullptr, const_cast<char**>(argv), environ) !=
        0) {
      python = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    python_url = "http://127.0.0.1:" + port;
    // Any HTTP answer ends the wait; without one it sleeps at most 500 times 10 ms, 5 s in all. If
    // Python never answers, its benchmarks report "request failed".
    for (int i = 0; i < 500 && !httplib::Client(python_url).Get("/playlist.m3u8"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Servers() {
    // The check matters: kill with -1 would signal every process this user may signal. waitpid
    // holds the destructor until Python has ended, so files is destroyed only after its reader is
    // gone.
    if (python > 0) {
      ::kill(python, SIGTERM);
      ::waitpid(python, nullptr, 0);
    }
  }

  testing::WebServiceFixture f;
  base::testing::TempFolder files;
  pid_t python = -1;
  std::string python_url;
};

// Built on the first call, before that benchmark's timed loop. With 4 threads, one constructs it
// while the others wait, so all share one pair of servers.
Servers& Shared() {
  static Servers servers;
  return servers;
}

// The client is made inside the loop so that connecting is part of the measured time. An
// expected_bytes of 0 turns the length check off and leaves only the status check.
void Fetch(benchmark::State& state, const std::string& base_url, const std::string& target,
           size_t expected_bytes) {
  for (auto _ : state) {
    httplib::Client client(base_url);
    auto reply = client.Get(target);
    if (!reply || reply->status != 200 ||
        (expected_bytes && reply->body.size() != expected_bytes)) {
      state.SkipWithError("request failed");
      return;
    }
    benchmark::DoNotOptimize(reply->body.data());
  }
  // Each thread reports its own iterations and the library adds them up, so the 4-thread rate
  // covers all clients together.
  state.SetItemsProcessed(state.iterations());
}

void BM_WebServiceChunk(benchmark::State& state) {
  Servers& s = Shared();
  Fetch(state, s.f.web->BaseUrl(), s.f.WithToken("/api/v1/media/url?id=78&rep=1920le&chunk=1"),
        kChunkBytes);
}
void BM_PythonChunk(benchmark::State& state) {
  Fetch(state, Shared().python_url, "/chunk.m4s", kChunkBytes);
}
void BM_WebServicePlaylist(benchmark::State& state) {
  Servers& s = Shared();
  Fetch(state, s.f.web->BaseUrl(), s.f.WithToken("/api/v1/hls/rep?id=78"), 0);
}
void BM_PythonPlaylist(benchmark::State& state) {
  Fetch(state, Shared().python_url, "/playlist.m3u8", 0);
}

// Wall-clock time, since a client thread mostly waits on its socket and its CPU time would leave
// out the server's work.
BENCHMARK(BM_WebServiceChunk)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PythonChunk)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WebServicePlaylist)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PythonPlaylist)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brendolax::webservice
