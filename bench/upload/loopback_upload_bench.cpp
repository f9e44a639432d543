// Uploading N files of S MiB at concurrency c to the stateful fake on 127.0.0.1, against
// `curl -T` sending files of the same sealed sizes, c at a time, to the same fake.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/api/testing/stateful_fake.h"
#include "core/base/testing/log_capture.h"
#include "core/crypto/seal.h"
#include "core/platform/readers/file_reader.h"
#include "core/upload/file_transfer.h"
#include "peer.h"

namespace brendolax::bench {
namespace {

using api::testing::FakeState;

const crypto::Bytes kUploadKey(32, 0x24);

// Files of pseudo-random bytes in /tmp, removed when they go.
class RandomFiles {
 public:
  RandomFiles(const std::string& tag, int count, int64_t size) {
    // The seed follows from count and size, so a set has the same bytes in every program run. One
    // generator runs on through all files of the set, which keeps their contents different from
    // each other.
    std::mt19937_64 random(count * 7 + size);
    std::string content(static_cast<size_t>(size), '\0');
    for (int i = 0; i < count; ++i) {
      // The tag keeps the two sets of one benchmark apart, the process id those of programs
      // running at the same time.
      paths_.push_back("/tmp/bx_upload_bench_" + tag + "_" + std::to_string(getpid()) + "_" +
                       std::to_string(i));
      for (char& byte : content) byte = static_cast<char>(random());
      std::ofstream(paths_.back(), std::ios::binary)
          .write(content.data(), static_cast<std::streamsize>(content.size()));
    }
  }
  ~RandomFiles() {
    for (const std::string& path : paths_) std::remove(path.c_str());
  }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::vector<std::string> paths_;
};

void BM_UploadToLoopbackFake(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int64_t size = state.range(1) << 20;
  const int concurrency = static_cast<int>(state.range(2));
  // Sealing adds a fixed overhead to the plain size. The grants, the declared file sizes and
  // curl's files all use this sum, so both sides send equally many bytes.
  const int64_t sealed_size = size + static_cast<int64_t>(crypto::kSealOverhead);
  const RandomFiles plain("plain", count, size);
  const RandomFiles sealed_like("sealed", count, sealed_size);

  api::testing::StatefulFake fake;
  base::LogCapture quiet(base::kLevelError);
  upload::UploadClient client;
  upload::FileTransfer transfer(quiet.logger(), client);

  // With -f an HTTP error makes curl fail instead of passing for a finished upload. The empty
  // Expect header stops curl from asking for a "100 Continue" and waiting for it before it sends a
  // large body.
  std::string curl = "curl -s -f -Z --parallel-max " + std::to_string(concurrency) +
                     " -H 'Content-Type: application/octet-stream' -H 'Expect:'";
  for (int i = 0; i < count; ++i) {
    const std::string url = fake.With(
        [&](FakeState& s) { return s.storage.Grant("curl/" + std::to_string(i), sealed_size); });
    curl += " -T " + sealed_like.paths()[i] + " '" + url + "'";
  }
  const double curl_seconds = SecondsOfCommand(curl);
  // Drops what curl stored, 128 MiB and the overhead for 16 files of 8 MiB, before our own uploads
  // are timed.
  fake.With([](FakeState& s) { s.storage.objects.clear(); });
  fake.service().ClearRequests();

  double shortest = 0;
  int run = 0;
  for (auto _ : state) {
    upload::UploadFiles files;
    for (int i = 0; i < count; ++i) {
      const std::string key = "run" + std::to_string(run) + "/" + std::to_string(i);
      upload::UploadFile file;
      // The capture refers to the string inside plain, not to the loop variable, so it holds as
      // long as plain does, which outlives every transfer.
      file.open_source = [&path =
                              plain.paths()[i]]() -> base::Result<media::ReadCloserWithSizePtr> {
        return BX_TRY(platform::NewPathReadCloserSizer(path));
      };
      file.url = fake.With([&](FakeState& s) { return s.storage.Grant(key, sealed_size); });
      file.size = sealed_size;
      file.use_xxh3_checksum_header = true;
      file.s3_key = key;
      files.files.push_back(std::move(file));
    }
    // Only the transfer, with its reading and sealing, is timed here; the grants before it and the
    // clearing after it stay out of both counters.
    shortest = ShortestRun(shortest, [&] {
      auto sent = transfer.UploadEncrypted(base::Context::Background(), files, kUploadKey,
                                           concurrency, nullptr);
      if (!sent) state.SkipWithError(sent.error().Message().c_str());
    });
    fake.With([](FakeState& s) { s.storage.objects.clear(); });
    fake.service().ClearRequests();
    ++run;
  }
  state.counters["MB_per_s"] = static_cast<double>(count * sealed_size) / shortest / 1e6;
  // Above 1 we are faster: 0.6 s for curl against 0.5 s for ours gives 1.2, although curl has
  // nothing to seal.
  if (curl_seconds > 0) state.counters["vs_curl"] = curl_seconds / shortest;
}
// 16 files of 8 MiB, four at a time.
BENCHMARK(BM_UploadToLoopbackFake)->Args({16, 8, 4})->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::bench
