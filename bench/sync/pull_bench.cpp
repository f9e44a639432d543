// The pulls of the sync service over 100,000 media (3 labels each, and 2 faces or none) and
// 50,000 labels, fed from prebuilt pages of the service's JSON without HTTP: an initial
// media pull into an empty library, then a later one in which every medium changed. Each
// reports its media a second, the JSON parse of its pages and the opening of its media
// (keys, metadata records) timed alone, the processor time of the whole pull and that of
// the store (the pulling thread; the parse and the open run a page ahead on another).
// Beside the initial pull, its peer: the same rows inserted into an empty library of the
// same schema in one transaction, with statements prepared once. Every pull runs with the
// triggers that count the timeline's hours and, as the peer, without them (timeline_hours
// 0, in both libraries); with two faces a medium and without faces (faces 0).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/timeline_triggers.h"
#include "core/api/metadata_codec.h"
#include "core/api/paging_fields.h"
#include "core/api/testing/fake_service.h"
#include "core/db/repo/setting_keys.h"
#include "core/db/sql/sqlite_time.h"
#include "core/sqlite_vec/serialize.h"
#include "core/sync/label_pull.h"
#include "core/sync/media_pull.h"
#include "core/sync/testing/sync_fixture.h"
#include "core/utils/number/sort_order.h"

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

// Processor time: of this thread (what one core spends, whatever else the machine runs),
// or of every thread of the process.
double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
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

api::MediaMetaData Medium(int m, int faces) {
  api::MediaMetaData meta = testing::SyncFixture::Meta(
      "IMG_" + std::to_string(m) + ".jpg", base::Time::FromUnix(1'600'000'000 + m * 60, 0, 3600));
  for (int k = 0; k < 3; ++k)
    meta.search_labels.push_back(api::ID(kFirstLabel + (m * 7 + k) % kLabels));
  for (int k = 0; k < faces; ++k) {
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

// Parse and open are timed alone; in the pull they run on a thread of their own, a page
// ahead of the store, which runs on the pulling thread.
struct PullTimes {
  double parse = 0, open = 0, total = 0, cpu = 0, store_cpu = 0;
};

// A medium of a page as the store receives it.
struct OpenedMedium {
  Media media;
  api::MediaMetaData meta;
};

// Parses and opens each page alone, as the pull does, timing both, and hands the opened
// media of each page to `each`.
template <class Each>
void OpenPages(const crypto::Bytes& key, const PrebuiltPages<api::MediaWithKey>& pages,
               PullTimes& times, benchmark::State& state, Each&& each) {
  const api::Codec codec;
  for (const std::string& text : pages.texts()) {
    auto start = Clock::now();
    api::PageResult<api::MediaWithKey> page;
    if (!api::wire::Decode(text, page)) state.SkipWithError("a page does not decode");
    times.parse += Seconds(Clock::now() - start);
    start = Clock::now();
    std::vector<OpenedMedium> opened;
    for (const api::MediaWithKey& item : page.result) {
      auto media = DecryptMediaFromApi(key, item);
      auto meta = media ? codec.Decode(media->meta_data) : std::move(media).error();
      if (!meta) {
        state.SkipWithError("a medium does not open");
        return;
      }
      opened.push_back({*std::move(media), *std::move(meta)});
    }
    times.open += Seconds(Clock::now() - start);
    each(opened);
  }
}

// Times the pull of every page.
PullTimes TimePull(testing::SyncFixture& f, PrebuiltPages<api::MediaWithKey>& pages,
                   benchmark::State& state) {
  PullTimes times;
  OpenPages(f.repo().GetDefaultCollectionKey(f.ctx()), pages, times, state,
            [](const std::vector<OpenedMedium>&) {});
  const MediaPullProgress none;
  const auto start = Clock::now();
  const double cpu_start = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const double store_start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  auto stats = MediaPull(f.services(), nullptr, none,
                         [&](const base::Context& c, const api::PageRequest& r) {
                           return pages.Serve(c, r);
                         })
                   .Run(f.ctx());
  times.total = Seconds(Clock::now() - start);
  times.cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
  times.store_cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - store_start;
  if (!stats) state.SkipWithError(stats.error().Message().c_str());
  return times;
}

// The local ids of the rows of `table` by their service ids.
std::map<std::string, int64_t> LocalIds(testing::SyncFixture& f, const char* table) {
  std::map<std::string, int64_t> ids;
  auto rows = f.library().db().QueryContext(
      f.ctx(), std::string("SELECT remote_id, id FROM ") + table + " WHERE remote_id IS NOT NULL");
  while (rows && *rows->Next()) {
    std::string remote;
    int64_t id = 0;
    if (rows->Scan(remote, id)) ids[remote] = id;
  }
  return ids;
}

// The raw-insert peer: the rows the initial pull stores (each medium with its size and
// sort key, its label relations and its faces) inserted into an empty library of the
// same schema, with statements prepared once, in one transaction.
class RawInsert {
 public:
  explicit RawInsert(testing::SyncFixture& f)
      : key_(f.repo().GetDefaultCollectionKey(f.ctx())),
        labels_(LocalIds(f, "search_label")),
        persons_(LocalIds(f, "clusters")),
        connection_(*f.library().db().GetSQLDb()->Acquire(f.ctx())),
        medium_(Prepare(
            "INSERT INTO media(id, sha1, xxh3, file_name, ts, remote_id, key, meta_data, type,"
            " state, updated_at, version, format, liked, hidden, sort_order, local_size)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")),
        relation_(Prepare("INSERT INTO search_label_media (label_id, media_id) VALUES (?, ?)")),
        face_(Prepare(
            "INSERT INTO face_embeddings(id, media_id, embedding, model, topleft_x, topleft_y,"
            " width, height, representation, cluster_id, state, dirty, core)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,0,?)")) {}

  // The seconds the inserts of every page and the commit take; a failure ends the
  // benchmark.
  double Run(const PrebuiltPages<api::MediaWithKey>& pages, benchmark::State& state) {
    PullTimes untimed;
    double seconds = 0;
    bool ok = Timed(seconds, [&] { return Exec("BEGIN IMMEDIATE"); });
    OpenPages(key_, pages, untimed, state, [&](const std::vector<OpenedMedium>& media) {
      ok = ok && Timed(seconds, [&] { return Insert(media); });
    });
    ok = ok && Timed(seconds, [&] { return Exec("COMMIT"); });
    if (!ok) state.SkipWithError(sqlite3_errmsg(connection_->handle()));
    return seconds;
  }

 private:
  template <class Body>
  static bool Timed(double& seconds, Body&& body) {
    const auto start = Clock::now();
    const bool ok = body();
    seconds += Seconds(Clock::now() - start);
    return ok;
  }

  bool Insert(const std::vector<OpenedMedium>& media) {
    bool ok = true;
    for (const OpenedMedium& m : media) {
      if (!ok) break;
      const int64_t id = ++last_id_;
      const auto& f = m.media.default_fields;
      const std::string remote = f.id.String();
      const std::string ts = db::FormatSqliteTime(m.meta.timestamp);
      const std::string updated = db::FormatSqliteTime(f.updated_at);
      const crypto::Bytes sha1 = m.meta.sha1_hash.value_or(crypto::Bytes());
      sqlite3_stmt* medium = medium_.get();
      sqlite3_bind_int64(medium, 1, id);
      sqlite3_bind_blob(medium, 2, sha1.data(), static_cast<int>(sha1.size()), SQLITE_STATIC);
      sqlite3_bind_null(medium, 3);
      sqlite3_bind_text(medium, 4, m.meta.name.data(), static_cast<int>(m.meta.name.size()),
                        SQLITE_STATIC);
      sqlite3_bind_text(medium, 5, ts.data(), static_cast<int>(ts.size()), SQLITE_STATIC);
      sqlite3_bind_text(medium, 6, remote.data(), static_cast<int>(remote.size()), SQLITE_STATIC);
      sqlite3_bind_blob(medium, 7, m.media.key.data(), static_cast<int>(m.media.key.size()),
                        SQLITE_STATIC);
      sqlite3_bind_blob(medium, 8, m.media.meta_data.data(),
                        static_cast<int>(m.media.meta_data.size()), SQLITE_STATIC);
      sqlite3_bind_int64(medium, 9, static_cast<int64_t>(m.media.type));
      sqlite3_bind_int64(medium, 10, static_cast<int64_t>(f.status));
      sqlite3_bind_text(medium, 11, updated.data(), static_cast<int>(updated.size()),
                        SQLITE_STATIC);
      sqlite3_bind_int64(medium, 12, f.version);
      sqlite3_bind_int64(medium, 13, f.format);
      sqlite3_bind_int(medium, 14, m.media.liked);
      sqlite3_bind_int(medium, 15, m.media.hidden);
      sqlite3_bind_int64(medium, 16, utils::CalculateOrder(m.meta.timestamp, id));
      sqlite3_bind_int64(medium, 17, m.meta.file_size);
      ok = Step(medium);
      sqlite3_stmt* relation = relation_.get();
      for (const api::ID& label : m.meta.search_labels) {
        sqlite3_bind_int64(relation, 1, labels_.at(label.String()));
        sqlite3_bind_int64(relation, 2, id);
        ok = ok && Step(relation);
      }
      sqlite3_stmt* face = face_.get();
      for (const api::FaceEmbedding& e : m.meta.face_embeddings) {
        const crypto::Bytes vector = sqlite_vec::SerializeFloat32(e.embedding);
        sqlite3_bind_int64(face, 1, e.id);
        sqlite3_bind_int64(face, 2, id);
        sqlite3_bind_blob(face, 3, vector.data(), static_cast<int>(vector.size()), SQLITE_STATIC);
        sqlite3_bind_int64(face, 4, e.model);
        sqlite3_bind_double(face, 5, e.top_left_x);
        sqlite3_bind_double(face, 6, e.top_left_y);
        sqlite3_bind_double(face, 7, e.width);
        sqlite3_bind_double(face, 8, e.height);
        sqlite3_bind_text(face, 9, "orig", 4, SQLITE_STATIC);
        sqlite3_bind_int64(face, 10, e.cluster_id ? persons_.at(e.cluster_id->String()) : 0);
        sqlite3_bind_int64(face, 11, 0);
        sqlite3_bind_int(face, 12, e.is_core_point);
        ok = ok && Step(face);
      }
    }
    return ok;
  }

  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  using Prepared = std::unique_ptr<sqlite3_stmt, Finalize>;

  Prepared Prepare(const char* sql) const {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(connection_->handle(), sql, -1, &stmt, nullptr);
    return Prepared(stmt);
  }
  static bool Step(sqlite3_stmt* stmt) {
    const bool done = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_reset(stmt);
    return done;
  }
  bool Exec(const char* sql) {
    return sqlite3_exec(connection_->handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  const crypto::Bytes key_;
  const std::map<std::string, int64_t> labels_;
  const std::map<std::string, int64_t> persons_;
  const std::shared_ptr<db::Connection> connection_;
  const Prepared medium_, relation_, face_;
  int64_t last_id_ = 0;
};

void Report(benchmark::State& state, const std::string& name, const PullTimes& t) {
  state.counters[name + "_media_per_s"] = kMedia / t.total;
  state.counters[name + "_media_per_cpu_s"] = kMedia / t.cpu;
  state.counters[name + "_parse_s"] = t.parse;
  state.counters[name + "_open_s"] = t.open;
  state.counters[name + "_store_cpu_s"] = t.store_cpu;
}

void BM_MediaPull100k(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    testing::SyncFixture f;
    PrepareLibrary(f);
    const bool timeline_hours = state.range(0) != 0;
    const int faces = static_cast<int>(state.range(1));
    if (!timeline_hours) bench::DropTimelineHourTriggers(f.library());
    std::vector<api::MediaWithKey> media;
    for (int m = 0; m < kMedia; ++m) {
      api::MediaWithKey item = f.device().Medium(Medium(m, faces), api::ID(kFirstMedium + m));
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
    testing::SyncFixture peer_library;
    PrepareLibrary(peer_library);
    if (!timeline_hours) bench::DropTimelineHourTriggers(peer_library.library());
    RawInsert peer(peer_library);
    state.ResumeTiming();
    const PullTimes pulled = TimePull(f, initial, state);
    Report(state, "initial", pulled);
    const double peer_seconds = peer.Run(initial, state);
    state.counters["peer_media_per_s"] = kMedia / peer_seconds;
    state.counters["initial_over_peer"] = pulled.total / peer_seconds;

    state.PauseTiming();
    PrebuiltPages<api::MediaWithKey> later = pages_of(2, 1'767'312'000'000, kMedia / kPage);
    state.ResumeTiming();
    Report(state, "later", TimePull(f, later, state));
  }
}
BENCHMARK(BM_MediaPull100k)
    ->ArgNames({"timeline_hours", "faces"})
    ->ArgsProduct({{1, 0}, {2, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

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
