// A Takeout run over five generated archives of 151,001 entries in all against unzip over
// the same archives, side by side in one benchmark each: the scan and matching against
// "unzip -l" of every archive; the whole run, every sidecar read, against "unzip -p" of
// every sidecar (which also reads each directory); the reading of the sidecars alone
// through archives the run has open; the hashing of a 64 MiB medium inside an archive
// against "unzip -p … | xxhsum -H3". The heap the run's state holds once the scan and
// matching are done is reported with them. The archives are made in a temporary folder on
// first use and removed when the program ends.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "bench/platform/quiet_logger.h"
#include "core/base/format.h"
#include "core/crypto/hash.h"
#include "core/exec/cmd.h"
#include "core/takeout/google_takeout.h"
#include "core/takeout/sidecar.h"

namespace brendolax::takeout {
namespace {

namespace fs = std::filesystem;

constexpr int kAlbums = 100;
constexpr int kUnits = 50'300;  // three entries each
constexpr int kArchives = 5;
constexpr int kEntries = 151'001;
constexpr int64_t kMediumSize = int64_t{64} << 20;
constexpr const char* kLargeMedium = "Takeout/Google Photos/Trip/VID_0001.MP4";

// Close to what Takeout writes beside each medium.
std::string SidecarText(int unit) {
  return base::Sprintf(
      R"({"title":"IMG_%06d.JPG","description":"","imageViews":"3",)"
      R"("creationTime":{"timestamp":"%d","formatted":"13.09.2020, 12:26:40 UTC"},)"
      R"("photoTakenTime":{"timestamp":"%d","formatted":"13.09.2020, 12:26:40 UTC"},)"
      R"("geoData":{"latitude":47.37,"longitude":8.54,"altitude":408.0,"latitudeSpan":0.0,)"
      R"("longitudeSpan":0.0},"geoDataExif":{"latitude":47.37,"longitude":8.54,)"
      R"("altitude":408.0,"latitudeSpan":0.0,"longitudeSpan":0.0},)"
      R"("people":[{"name":"Ada"}],"url":"https://photos.example/photo/AF1Qip%06d",)"
      R"("googlePhotosOrigin":{"mobileUpload":{"deviceType":"ANDROID_PHONE"}}})",
      unit, 1600000000 + unit, 1600000000 + unit, unit);
}

struct Entry {
  std::string name;
  std::string content;
  int archive = 0;  // which of the kArchives holds it
};

// Album folders and year folders. Per unit a medium with its sidecar and a third entry:
// an edited version, a byte-identical copy in a year folder (hashed), or an unmatched
// video. One unit in twenty names its sidecar as copies do ("IMG.JPG(1).json"), which
// only the neighbour search pairs. Units are spread over the archives in runs, as Takeout
// splits an export, and one unit in fifty has its sidecar in the next archive.
std::vector<Entry> TakeoutEntries() {
  std::vector<Entry> entries;
  for (int a = 0; a < kAlbums; ++a) {
    entries.push_back(
        {base::Sprintf("Takeout/Google Photos/Album %03d/metadata.json", a),
         base::Sprintf(R"({"title":"Album %03d","date":{"timestamp":"1600000000"}})", a)});
  }
  for (int u = 0; u < kUnits; ++u) {
    const std::string folder =
        u % 2 ? base::Sprintf("Takeout/Google Photos/Album %03d", u % kAlbums)
              : base::Sprintf("Takeout/Google Photos/Photos from 20%02d", u % 10);
    const std::string content = base::Sprintf("medium %d", u);
    if (u % 20 == 19) {
      entries.push_back({base::Sprintf("%s/IMG_%06d(1).JPG", folder, u), content});
      entries.push_back({base::Sprintf("%s/IMG_%06d.JPG(1).json", folder, u), SidecarText(u)});
    } else {
      entries.push_back({base::Sprintf("%s/IMG_%06d.JPG", folder, u), content});
      entries.push_back({base::Sprintf("%s/IMG_%06d.JPG.json", folder, u), SidecarText(u)});
    }
    switch (u % 3) {
      case 0:
        entries.push_back(
            {base::Sprintf("%s/IMG_%06d-edited.JPG", folder, u), content + " edited"});
        break;
      case 1:
        entries.push_back(
            {base::Sprintf("Takeout/Google Photos/Photos from 2019/IMG_%06d.JPG", u), content});
        break;
      default:
        entries.push_back({base::Sprintf("%s/VID_%06d.MP4", folder, u), content});
    }
  }
  while (entries.size() < kEntries) {
    entries.push_back({base::Sprintf("Takeout/Google Photos/print-subscriptions-%d.html",
                                     static_cast<int>(entries.size())),
                       "<html></html>"});
  }
  const size_t per_archive = (entries.size() + kArchives - 1) / kArchives;
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    e.archive = static_cast<int>(i / per_archive);
    if (e.name.ends_with(".json") && i % 150 == 1 && e.archive + 1 < kArchives) ++e.archive;
  }
  return entries;
}

void WriteArchive(const std::string& path, const std::vector<Entry>& entries, int method) {
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  for (const Entry& e : entries) {
    zip_source_t* source = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0);
  }
  zip_close(archive);
}

struct Archives {
  Archives() {
    std::string pattern = (fs::temp_directory_path() / "bx-takeout-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    takeout = folder + "/export";
    fs::create_directory(takeout);
    const std::vector<Entry> entries = TakeoutEntries();
    for (int a = 0; a < kArchives; ++a) {
      zips.push_back(base::Sprintf("%s/takeout-20240102T030405Z-%d.zip", takeout, a + 1));
      std::vector<Entry> in_archive;
      for (const Entry& e : entries) {
        if (e.archive == a) in_archive.push_back(e);
      }
      WriteArchive(zips.back(), in_archive, ZIP_CM_DEFLATE);
    }
    for (const Entry& e : entries) {
      if (e.name.ends_with(".json") && !e.name.ends_with("metadata.json")) {
        sidecars.push_back(zips[static_cast<size_t>(e.archive)] + "/" + e.name);
      }
    }
    large = folder + "/takeout-20240102T030405Z-9.zip";
    std::string data(kMediumSize, '\0');
    std::mt19937 random(7);
    for (char& c : data) c = static_cast<char>(random());
    WriteArchive(large, {{kLargeMedium, std::move(data)}}, ZIP_CM_STORE);
  }
  ~Archives() { fs::remove_all(folder); }

  // Each archive's path quoted for a shell loop.
  std::string QuotedZips() const {
    std::string quoted;
    for (const std::string& zip : zips) quoted += " '" + zip + "'";
    return quoted;
  }

  std::string folder, takeout, large;
  std::vector<std::string> zips;
  std::vector<std::string> sidecars;
};

const Archives& TheArchives() {
  static const Archives archives;
  return archives;
}

// Takes everything and keeps nothing; refusing the albums ends a run right after the
// matching.
class BenchImporter final : public GoogleTakeoutImporter {
 public:
  explicit BenchImporter(bool refuse_albums) : refuse_albums_(refuse_albums) {}
  void FailedImport(const std::string&) override { ++failed; }
  base::Result<> ImportCollectionsFromTakeout(const std::vector<AlbumInfo>&) override {
    if (refuse_albums_) return base::Error("stop after matching");
    return base::Ok();
  }
  base::Result<> ImportTakeout(const std::optional<api::MediaMetaData>& metadata,
                               const platform::LocalMediaItem&, const std::vector<std::string>&,
                               int64_t) override {
    if (metadata) ++matched;
    return base::Ok();
  }
  void SetTakeoutProgress(int64_t, int64_t, const std::string&) override {}
  void TotalImportTakeout(int64_t total) override { groups = total; }

  int64_t groups = 0, matched = 0, failed = 0;

 private:
  bool refuse_albums_;
};

// The tool's own time: its output goes nowhere.
base::Result<> Shell(const std::string& command) {
  return exec::Command("/bin/sh", {"-c", command + " >/dev/null"}).Run();
}

// Bytes of the heap in use.
int64_t HeapInUse() { return static_cast<int64_t>(mallinfo2().uordblks); }

// One run of ours over the export: the scan and matching alone (the albums refused, which
// ends the run there), or the whole run, every medium handed over and its sidecar read.
// Sets "state_MiB", the heap the run's state holds at its end.
bool RunTakeout(bool hand_over, benchmark::State& state) {
  const int64_t before = HeapInUse();
  BenchImporter importer(/*refuse_albums=*/!hand_over);
  GoogleTakeout run(base::Context::Background(), platform::QuietLogger(), importer);
  const bool done = run.ProcessTakeout(TheArchives().takeout).has_value();
  state.counters["state_MiB"] = static_cast<double>(HeapInUse() - before) / (1 << 20);
  return done == hand_over && importer.groups > 0 && importer.failed == 0;
}

// Arg 0: the scan and matching against "unzip -l" of every archive; arg 1: the whole run
// against "unzip -p" of every sidecar.
void BM_TakeoutAgainstUnzip(benchmark::State& state) {
  const bool hand_over = state.range(0) != 0;
  const std::string loop = "for z in" + TheArchives().QuotedZips() + "; do unzip " +
                           (hand_over ? "-p \"$z\" '*.json' -x '*/metadata.json'" : "-l \"$z\"") +
                           "; done";
  bench::PeerRatio ratio;
  for (auto _ : state) {
    bool ours_ok = true;
    base::Result<> peer_ok;
    ratio.Round([&] { ours_ok = RunTakeout(hand_over, state); }, [&] { peer_ok = Shell(loop); });
    if (!ours_ok) return state.SkipWithError("the run did not go as planned");
    if (!peer_ok) return state.SkipWithError(peer_ok.error().Message().c_str());
  }
  ratio.Report(state);
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_TakeoutAgainstUnzip)
    ->ArgName("hand_over")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(9);

// Every sidecar read and decoded through the archive that the run's scan opened.
void BM_ReadSidecars(benchmark::State& state) {
  const std::vector<std::string>& sidecars = TheArchives().sidecars;
  ArchiveSet archives;
  for (const std::string& zip : TheArchives().zips) {
    if (!archives.Open(zip)) state.SkipWithError("unreadable archive");
  }
  for (auto _ : state) {
    for (const std::string& sidecar : sidecars) {
      platform::LocalMediaItem item;
      if (!GetMetadataFromJson(archives, item, sidecar)) state.SkipWithError("unreadable sidecar");
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sidecars.size()));
}
BENCHMARK(BM_ReadSidecars)->Unit(benchmark::kMillisecond)->UseRealTime();

// Hashing a medium inside its archive, as the folding of copies does, against unzip
// piping it into xxhsum.
void BM_HashMemberAgainstUnzip(benchmark::State& state) {
  const std::string& large = TheArchives().large;
  const std::string pipe = "unzip -p '" + large + "' '" + kLargeMedium + "' | xxhsum -H3";
  bench::PeerRatio ratio;
  for (auto _ : state) {
    base::Result<> peer_ok;
    ratio.Round(
        [&] {
          ArchiveSet archives;
          const ArchiveMember member = archives.Member(large, kLargeMedium).value();
          auto stream = member.archive->OpenMember(member.index).value();
          benchmark::DoNotOptimize(crypto::XxHash3Reader(*stream).value());
        },
        [&] { peer_ok = Shell(pipe); });
    if (!peer_ok) return state.SkipWithError(peer_ok.error().Message().c_str());
  }
  ratio.Report(state);
  state.SetBytesProcessed(state.iterations() * kMediumSize);
}
BENCHMARK(BM_HashMemberAgainstUnzip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brendolax::takeout
