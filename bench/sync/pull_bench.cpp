// The pulls of the sync service over 100,000 media (3 labels and 2 faces each) and
// 50,000 labels, fed from prebuilt pages of the service's JSON without HTTP. The media
// pulls report their time split into the JSON parse of the pages, the opening of the
// media (keys, metadata records) and the store (everything else): an initial pull into
// an empty library, then a later one in which every medium changed.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/api/metadata_codec.h"
#include "core/api/paging_fields.h"
#include "core/api/testing/fake_service.h"
#include "core/db/repo/setting_keys.h"
#include "core/sync/label_pull.h"
#include "core/sync/media_pull.h"
#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sync {
namespace {

using Clock = std::chrono::steady_clock;

// BX_SYNC_BENCH_MEDIA (a multiple of 2000) shortens a profiling run.
const int kMedia =
    std::getenv("BX_SYNC_BENCH_MEDIA") ? std::atoi(std::getenv("BX_SYNC_BENCH_MEDIA")) : 100'000;
constexpr int kLabelRecords = 50'000;
constexpr int kPage = 2000;
constexpr int kLabels = 300;  // distinct labels the media carry
constexpr int kPersons = 20;
constexpr int64_t kFirstLabel = 5000;
constexpr int64_t kFirstPerson = 9000;
constexpr int64_t kFirstMedium = int64_t{1} << 40;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The processor time of this thread: what one core spends, whatever else the machine runs.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Pages of JSON, handed out by cursor as the service would: page i follows the cursor
// "p<first + i>" (the first page follows the empty cursor when first is 0).
template <class Record>
class PrebuiltPages {
 public:
  explicit PrebuiltPages(size_t first = 0) : first_(first) {}

  void Add(std::vector<Record> records, bool has_next) {
    api::PageResult<Record> page;
    page.result = std::move(records);
    page.next_cursor = "p" + std::to_string(first_ + texts_.size() + 1);
    page.has_next = has_next;
    texts_.push_back(api::testing::WireJson(page));
  }
  base::Result<api::PageResult<Record>> Serve(const base::Context&, const api::PageRequest& r) {
    const size_t index = r.cursor.empty() ? 0 : std::stoul(r.cursor.substr(1)) - first_;
    api::PageResult<Record> page;
    BX_TRY(api::wire::Decode(texts_.at(index), page));
    return page;
  }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  size_t first_;
  std::vector<std::string> texts_;
};

api::MediaMetaData Medium(int m) {
  api::MediaMetaData meta = testing::SyncFixture::Meta(
      "IMG_" + std::to_string(m) + ".jpg", base::Time::FromUnix(1'600'000'000 + m * 60, 0, 3600));
  for (int k = 0; k < 3; ++k)
    meta.search_labels.push_back(api::ID(kFirstLabel + (m * 7 + k) % kLabels));
  for (int k = 0; k < 2; ++k) {
    api::FaceEmbedding face;
    face.embedding.assign(128, static_cast<float>((m + k) % 97) / 97.0f);
    face.model = 1;
    face.id = int64_t{m} * 2 + k + 1;
    face.cluster_id = api::ID(kFirstPerson + (m + k) % kPersons);
    face.top_left_x = 0.25f;
    face.width = face.height = 0.2f;
    meta.face_embeddings.push_back(std::move(face));
  }
  return meta;
}

// The library with the labels and persons the media refer to, as a label pull leaves it.
void PrepareLibrary(testing::SyncFixture& f) {
  for (int i = 0; i < kLabels; ++i) {
    const db::SearchLabel label =
        *f.repo().InsertSearchLabel(f.ctx(), 1, 1, "label " + std::to_string(i), 0, true);
    (void)f.repo().SetRemoteSearchLabelInfo(f.ctx(), std::to_string(kFirstLabel + i), label);
  }
  std::vector<db::Cluster> persons;
  for (int i = 0; i < kPersons; ++i) {
    persons.push_back(
        {.name = "P" + std::to_string(i), .remote_id = std::to_string(kFirstPerson + i)});
  }
  (void)f.repo().InsertClustersBulk(f.ctx(), persons);
  (void)f.repo().SetFeatureEnabled(f.ctx(), db::setting::kFaceSyncFlag, true);
}

struct PullTimes {
  double parse = 0, open = 0, total = 0, cpu = 0;
};

// Parses and opens every page alone, then pulls them all.
PullTimes TimePull(testing::SyncFixture& f, PrebuiltPages<api::MediaWithKey>& pages,
                   benchmark::State& state) {
  PullTimes times;
  const crypto::Bytes key = f.repo().GetDefaultCollectionKey(f.ctx());
  const api::Codec codec;
  for (const std::string& text : pages.texts()) {
    auto start = Clock::now();
    api::PageResult<api::MediaWithKey> page;
    if (!api::wire::Decode(text, page)) state.SkipWithError("a page does not decode");
    times.parse += Seconds(Clock::now() - start);
    start = Clock::now();
    for (const api::MediaWithKey& item : page.result) {
      auto media = DecryptMediaFromApi(key, item);
      if (!media || !codec.Decode(media->meta_data)) state.SkipWithError("a medium does not open");
    }
    times.open += Seconds(Clock::now() - start);
  }
  std::map<int64_t, int64_t> clusters;
  const MediaPullProgress none;
  const auto start = Clock::now();
  const double cpu_start = ThreadSeconds();
  auto stats = MediaPull(f.services(), clusters, nullptr, none,
                         [&](const base::Context& c, const api::PageRequest& r) {
                           return pages.Serve(c, r);
                         })
                   .Run(f.ctx());
  times.total = Seconds(Clock::now() - start);
  times.cpu = ThreadSeconds() - cpu_start;
  if (!stats) state.SkipWithError(stats.error().Message().c_str());
  return times;
}

void Report(benchmark::State& state, const std::string& name, const PullTimes& t) {
  state.counters[name + "_media_per_s"] = kMedia / t.total;
  state.counters[name + "_media_per_cpu_s"] = kMedia / t.cpu;
  state.counters[name + "_parse_s"] = t.parse;
  state.counters[name + "_open_s"] = t.open;
  state.counters[name + "_store_s"] = t.total - t.parse - t.open;
}

void BM_MediaPull100k(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    testing::SyncFixture f;
    PrepareLibrary(f);
    std::vector<api::MediaWithKey> media;
    for (int m = 0; m < kMedia; ++m) {
      api::MediaWithKey item = f.device().Medium(Medium(m), api::ID(kFirstMedium + m));
      item.media.default_fields.version = 1;
      item.media.default_fields.updated_at = base::Time::FromUnixMilli(1'767'225'600'000 + m);
      media.push_back(std::move(item));
    }
    const auto pages_of = [&](int16_t version, int64_t from_millis, size_t first) {
      PrebuiltPages<api::MediaWithKey> pages(first);
      for (int start = 0; start < kMedia; start += kPage) {
        std::vector<api::MediaWithKey> page(media.begin() + start, media.begin() + start + kPage);
        for (int i = 0; i < kPage; ++i) {
          page[i].media.default_fields.version = version;
          page[i].media.default_fields.updated_at =
              base::Time::FromUnixMilli(from_millis + start + i);
        }
        pages.Add(std::move(page), start + kPage < kMedia);
      }
      return pages;
    };
    PrebuiltPages<api::MediaWithKey> initial = pages_of(1, 1'767'225'600'000, 0);
    state.ResumeTiming();
    Report(state, "initial", TimePull(f, initial, state));

    state.PauseTiming();
    PrebuiltPages<api::MediaWithKey> later = pages_of(2, 1'767'312'000'000, kMedia / kPage);
    state.ResumeTiming();
    Report(state, "later", TimePull(f, later, state));
  }
}
BENCHMARK(BM_MediaPull100k)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LabelPull50k(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    testing::SyncFixture f;
    PrebuiltPages<api::SearchLabel> pages;
    for (int start = 0; start < kLabelRecords; start += kPage) {
      std::vector<api::SearchLabel> page;
      for (int i = start; i < start + kPage; ++i) {
        api::SearchLabel record = f.device().Label(
            api::testing::LabelMessage(1 + i % 7, "label " + std::to_string(i), 1, i % 10),
            api::ID(kFirstMedium + i));
        record.default_fields.updated_at = base::Time::FromUnixMilli(1'767'225'600'000 + i);
        page.push_back(std::move(record));
      }
      pages.Add(std::move(page), start + kPage < kLabelRecords);
    }
    const auto pull = [&] {
      const auto start = Clock::now();
      auto counts = LabelPull(f.services(), [&](const base::Context& c, const api::PageRequest& r) {
                      return pages.Serve(c, r);
                    }).Run(f.ctx(), nullptr);
      if (!counts || counts->records != kLabelRecords) state.SkipWithError("the label pull failed");
      return Seconds(Clock::now() - start);
    };
    state.ResumeTiming();
    state.counters["initial_labels_per_s"] = kLabelRecords / pull();
    state.PauseTiming();
    (void)f.repo().SetSetting(f.ctx(), kRemoteSearchLabelCursor, "");
    state.ResumeTiming();
    state.counters["later_labels_per_s"] = kLabelRecords / pull();
  }
}
BENCHMARK(BM_LabelPull50k)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace brendolax::sync
