// Reading a medium's bytes: a plain file against the same bytes as a stored and as a
// deflated zip member (Takeout archives are read in place), the extraction of a member
// for a tool, and opening one member after another of an archive of 20,000 with the
// archive kept open for the run against opening it anew each time.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/platform/readers/file_reader.h"
#include "core/platform/readers/unzip.h"
#include "core/platform/readers/zip_archive_pool.h"
#include "core/platform/readers/zip_reader.h"

namespace brendolax::platform {
namespace {

constexpr size_t kMediumSize = 16 << 20;
constexpr int kTakeoutMembers = 20'000;

// A temporary folder with one medium as a file and inside two archives.
struct Library {
  Library() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bx-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    // Half random, half repeated: compressible like real media containers are not, a bit.
    std::string data(kMediumSize, '\0');
    std::mt19937 random(7);
    for (size_t i = 0; i < data.size() / 2; ++i) data[i] = static_cast<char>(random());
    plain = folder + "/v.mp4";
    std::ofstream(plain, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    stored = WriteArchive("stored.zip", data, ZIP_CM_STORE);
    deflated = WriteArchive("deflated.zip", data, ZIP_CM_DEFLATE);
    takeout = WriteTakeout();
  }
  ~Library() { std::filesystem::remove_all(folder); }

  std::string WriteArchive(const std::string& name, const std::string& data, int method) const {
    const std::string path = folder + "/" + name;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, "Takeout/v.mp4", source, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 1);
    zip_close(archive);
    return path + "/Takeout/v.mp4";
  }

  // Many small members, as photos sit in a Takeout archive.
  std::string WriteTakeout() const {
    const std::string path = folder + "/takeout.zip";
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    static const char kPhoto[] = "photo bytes";
    for (int i = 0; i < kTakeoutMembers; ++i) {
      zip_source_t* source = zip_source_buffer(archive, kPhoto, sizeof kPhoto, 0);
      const std::string name = "Takeout/Google Photos/IMG_" + std::to_string(i) + ".jpg";
      zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive);
    return path;
  }

  std::string folder, plain, stored, deflated, takeout;
};

const Library& TheLibrary() {
  static const Library library;
  return library;
}

void Drain(benchmark::State& state, media::ReadCloserWithSize& reader) {
  std::vector<uint8_t> buffer(256 * 1024);
  size_t total = 0;
  for (;;) {
    const size_t n = reader.Read(buffer).value();
    if (n == 0) break;
    total += n;
  }
  if (total != kMediumSize) state.SkipWithError("short read");
}

void BM_ReadPlainFile(benchmark::State& state) {
  const std::string& plain = TheLibrary().plain;  // built before the timing starts
  for (auto _ : state) {
    auto reader = NewPathReadCloserSizer(plain).value();
    Drain(state, *reader);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMediumSize));
}
BENCHMARK(BM_ReadPlainFile)->Unit(benchmark::kMillisecond);

void BM_ReadZipMember(benchmark::State& state) {
  const std::string& member = state.range(0) ? TheLibrary().deflated : TheLibrary().stored;
  for (auto _ : state) {
    auto reader = NewZipFileReader(member).value();
    Drain(state, *reader);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMediumSize));
}
BENCHMARK(BM_ReadZipMember)->ArgName("deflated")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ExtractZipMember(benchmark::State& state) {
  const std::string target = TheLibrary().folder + "/cache";
  for (auto _ : state) {
    const UnzippedPath copy = GetUnzippedPath(TheLibrary().deflated, target).value();
    benchmark::DoNotOptimize(copy.path);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMediumSize));
}
BENCHMARK(BM_ExtractZipMember)->Unit(benchmark::kMillisecond);

void BM_OpenTakeoutMember(benchmark::State& state) {
  const bool kept = state.range(0) != 0;
  const std::string& takeout = TheLibrary().takeout;
  int i = 0;
  for (auto _ : state) {
    if (!kept) CloseIdleZipArchives();
    const std::string member =
        takeout + "/Takeout/Google Photos/IMG_" + std::to_string(i++ % kTakeoutMembers) + ".jpg";
    auto reader = NewZipFileReader(member).value();
    benchmark::DoNotOptimize(reader->Size());
  }
  CloseIdleZipArchives();
}
BENCHMARK(BM_OpenTakeoutMember)->ArgName("kept")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brendolax::platform
