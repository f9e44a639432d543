/*
 * Runs the cache over actual files and table rows and compares the two after stores, hits,
 * evictions and deletions. The tests advance the fixture's clock by hand, so the order of use, and
 * with it the choice of what to evict, follows from the steps of the test. Rows() lists the least
 * recently used row first, so an expected list also states the order of eviction. Types appear
 * there as numbers: 10 is "150sq", 20 "250h", 30 "1920le", 50 a video's chunks and 70 the
 * originals.
 */
#include "core/cache/access_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/cache/testing/cache_fixture.h"
#include "core/logging/handler.h"
#include "core/logging/log_file.h"

namespace brendolax::cache {
namespace {

namespace fs = std::filesystem;
using testing::CacheFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The span borrows the string's memory. A temporary string passed in lives until the end of the
// full expression, which covers the call that reads the span.
std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The listing itself holds a descriptor open and so counts itself; the number is of use only when
// compared with another call's.
int OpenFileCount() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// (type, reference, size) of every row, least recently used first.
struct RowView {
  int64_t type, reference, size;
  bool operator==(const RowView&) const = default;
  // Lets a failed match print a row as "20:42=500" instead of raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const RowView& r) {
    return os << r.type << ":" << r.reference << "=" << r.size;
  }
};

class AccessCacheTest : public ::testing::Test {
 protected:
  // Stores `size` bytes under the key, one clock second after the previous store.
  void Put(const Key& key, size_t size) {
    // Without the step, stores would share one time and the order of their rows would not follow
    // from the order of the calls.
    f_.library().clock().Advance(base::seconds(1));
    const std::string content(size, 'x');
    auto put = PutByteSlice(cache_, Bytes(content), key);
    // A fatal assertion leaves only this helper; the test that called it carries on.
    ASSERT_TRUE(put) << put.error().Message();
  }
  std::vector<RowView> Rows() {
    std::vector<RowView> out;
    for (const db::CacheAccessStat& r : f_.Rows()) out.push_back({r.type, r.reference, r.size});
    return out;
  }

  // Must stay declared before cache_, which is bound to this fixture's cache when members are
  // initialised in order.
  CacheFixture f_;
  AccessCache& cache_ = *f_.cache();
};

TEST_F(AccessCacheTest, AStoreIsRecordedAndStoringAgainRecordsTheReplacingFile) {
  Put(NewPhotoRepKey("250h", 42), 700);
  Put(NewPhotoRepKey("250h", 42), 500);
  Put(NewOrigKey(42, "a.HEIC"), 300);
  Put(NewOrigKey(42, "b.jpg"), 200);
  Put(NewVideoChunkKey(43, 1), 1000);
  Put(NewVideoChunkKey(43, 2), 100);
  Put(NewVideoChunkKey(43, 2), 150);
  // The photo row takes the size of its last store, 500, and the original's row the size of the
  // file that replaced the first, 200. The chunk row adds up its segments less what was replaced:
  // 1000 + 100 - 100 + 150 = 1150.
  EXPECT_THAT(Rows(),
              ElementsAre(RowView{20, 42, 500}, RowView{70, 42, 200}, RowView{50, 43, 1150}));
  const db::CacheAccessStat chunk = f_.Rows()[2];
  EXPECT_EQ(chunk.part, 1);
  EXPECT_EQ(chunk.extension, "m4s");
  EXPECT_EQ(f_.Rows()[1].extension, "HEIC") << "a row keeps its first store's extension";
}

TEST_F(AccessCacheTest, AStoreOverTheLimitEvictsTheLeastRecentlyUsedUntilTheExcessIsFreed) {
  struct Case {
    std::string name;
    std::vector<size_t> old_sizes;  // oldest first, one "1920le" entry each
    std::vector<int64_t> left;      // references still recorded afterwards
  };
  // The excess is 10 bytes in each case. In the last one both old entries together free only 6, so
  // the clean-up goes on to the entry just stored.
  for (const Case& c : std::vector<Case>{
           {"one entry frees the excess", {40, 40, 40}, {2, 3, 99}},
           {"a small oldest entry is not enough", {5, 40, 40}, {3, 99}},
           // The new entry is evictable too and goes last.
           {"rows run out", {3, 3}, {}},
       }) {
    // A fresh fixture for each case, so that neither rows nor the limit carry over.
    CacheFixture f;
    AccessCache& cache = *f.cache();
    int64_t total = 0;
    for (size_t i = 0; i < c.old_sizes.size(); ++i) {
      f.library().clock().Advance(base::seconds(1));
      ASSERT_TRUE(PutByteSlice(cache, Bytes(std::string(c.old_sizes[i], 'o')),
                               NewPhotoRepKey("1920le", static_cast<int64_t>(i + 1))));
      total += static_cast<int64_t>(c.old_sizes[i]);
    }
    // The last store brings the total 10 bytes over the limit.
    cache.SetMaxSize(total);
    f.library().clock().Advance(base::seconds(1));
    ASSERT_TRUE(PutByteSlice(cache, Bytes(std::string(10, 'n')), NewPhotoRepKey("250h", 99)));
    std::vector<int64_t> left;
    for (const db::CacheAccessStat& r : f.Rows()) left.push_back(r.reference);
    // Rows come in order of use, while the expected references are listed in ascending order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left) << c.name;
    for (int64_t ref = 1; ref <= static_cast<int64_t>(c.old_sizes.size()); ++ref) {
      const bool kept = std::find(c.left.begin(), c.left.end(), ref) != c.left.end();
      EXPECT_EQ(cache.Has(NewPhotoRepKey("1920le", ref)), kept) << c.name << " " << ref;
    }
  }
}

TEST_F(AccessCacheTest, SquareThumbnailsCountButNeverStartOrSufferAnEviction) {
  cache_.SetMaxSize(100);
  Put(NewPhotoRepKey("150sq", 1), 30);
  Put(NewPhotoRepKey("1920le", 2), 30);
  Put(NewPhotoRepKey("1920le", 3), 30);
  // Brings the total to 150 against a limit of 100, but Put returns for a "150sq" key before it
  // looks at the total.
  Put(NewPhotoRepKey("150sq", 4), 60);
  EXPECT_EQ(Rows().size(), 4u) << "150 bytes recorded, nothing evicted";
  // 60 bytes over: both "1920le" entries go, the thumbnails stay.
  Put(NewPhotoRepKey("250h", 5), 10);
  // Entry 1 is the oldest of them and still stays, because its type is not among the evictable
  // rows.
  EXPECT_THAT(Rows(), ElementsAre(RowView{10, 1, 30}, RowView{10, 4, 60}, RowView{20, 5, 10}));
  EXPECT_TRUE(cache_.Has(NewPhotoRepKey("150sq", 1)));
  EXPECT_FALSE(cache_.Has(NewPhotoRepKey("1920le", 2)));
}

TEST_F(AccessCacheTest, ConcurrentStoresKeepFilesAndRowsInStepUnderTheLimit) {
  // The threads store 80 different entries of 100 bytes, 8000 bytes in all, so at most 20 entries
  // can remain and clean-ups run while other threads store.
  cache_.SetMaxSize(2000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const std::string content(100, 'c');
      for (int i = 0; i < 20; ++i) {
        // Some ids are shared between threads: the same entry stored at once.
        const int64_t id = (t % 4) * 100 + i;
        const Key key = NewPhotoRepKey(i % 2 ? "250h" : "1920le", id);
        EXPECT_TRUE(PutByteSlice(cache_, Bytes(content), key));
        // Hits on entries that stores and clean-ups change at the same time.
        (void)GetByteSlice(cache_, key);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // A last store with no other thread running settles the total: it evicts any excess that
  // overlapping clean-ups may have left.
  Put(NewPhotoRepKey("250h", 9999), 100);
  int64_t total = 0;
  size_t files = f_.List("250h").size() + f_.List("1920le").size();
  for (const db::CacheAccessStat& row : f_.Rows()) {
    total += row.size;
    // Two threads storing the same entry must replace each other's size; sizes added up would show
    // as 200.
    EXPECT_EQ(row.size, 100) << "one store's size per row";
    EXPECT_TRUE(cache_.Has(MapCacheToKey(row))) << row.reference;
  }
  EXPECT_LE(total, 2000);
  EXPECT_EQ(files, f_.Rows().size()) << "every stored file has its row";
}

TEST_F(AccessCacheTest, HitsAreWrittenLaterYetEvictionChoosesByThem) {
  for (int64_t ref = 1; ref <= 3; ++ref) Put(NewPhotoRepKey("1920le", ref), 40);
  f_.library().clock().Advance(base::seconds(1));
  ASSERT_TRUE(GetByteSlice(cache_, NewPhotoRepKey("1920le", 1)));
  EXPECT_EQ(f_.Rows()[0].reference, 1) << "the hit is not written yet";
  // 10 bytes over the limit: the least recently used is the second entry, not the first.
  cache_.SetMaxSize(120);
  // Brings the total to 130. The clean-up writes the pending hit first, which puts entry 1 behind
  // entry 3, and so the 10 bytes are taken from entry 2.
  Put(NewPhotoRepKey("250h", 9), 10);
  EXPECT_THAT(Rows(), ElementsAre(RowView{30, 3, 40}, RowView{30, 1, 40}, RowView{20, 9, 10}));
}

TEST_F(AccessCacheTest, AStoreAfterAHitKeepsItsNewerTime) {
  const Key a = NewPhotoRepKey("1920le", 1);
  const Key b = NewPhotoRepKey("1920le", 2);
  Put(a, 10);
  Put(b, 10);
  for (const Key& key : {a, b}) {
    f_.library().clock().Advance(base::seconds(1));
    ASSERT_TRUE(cache_.Get(key));
  }
  Put(a, 20);
  // If the store had not dropped the pending hit on `a`, this would set its row back to a time
  // before the hit on `b`, and the two rows would change places.
  ASSERT_TRUE(cache_.WriteAccessTimes());
  EXPECT_THAT(Rows(), ElementsAre(RowView{30, 2, 10}, RowView{30, 1, 20}));
}

TEST_F(AccessCacheTest, PendingHitsAreWrittenWhenTheCacheGoes) {
  Put(NewPhotoRepKey("250h", 1), 10);
  Put(NewPhotoRepKey("250h", 2), 10);
  f_.library().clock().Advance(base::seconds(1));
  {
    // The fixture owns the repository, so the pointer handed to the second cache gets a deleter
    // that does nothing.
    std::shared_ptr<db::Repo> repo(&f_.library().repo(), [](db::Repo*) {});
    auto other = NewAccessCache(repo, f_.files());
    // The hit waits in the second cache's own list; the end of this block destroys that cache, and
    // its destructor writes the time.
    ASSERT_TRUE(GetByteSlice(*other, NewPhotoRepKey("250h", 1)));
  }
  EXPECT_EQ(f_.Rows()[0].reference, 2);
}

TEST_F(AccessCacheTest, ACleanUpOfNothingStillEvictsTheOldestEntry) {
  Put(NewPhotoRepKey("150sq", 1), 5);
  Put(NewPhotoRepKey("1920le", 2), 5);
  Put(NewPhotoRepKey("250h", 3), 5);
  ASSERT_TRUE(cache_.Get(NewPhotoRepKey("1920le", 2))) << "a read makes it the most recent";
  // The "150sq" entry is the oldest but not evictable, and the read has moved "1920le" behind
  // "250h", so "250h" is the one to go.
  ASSERT_TRUE(cache_.RunCleanup(0));
  EXPECT_THAT(Rows(), ElementsAre(RowView{10, 1, 5}, RowView{30, 2, 5}));
  auto keys = cache_.EvictableKeys(10);
  ASSERT_TRUE(keys);
  // A key built from a row has no file name, and its part is -1 where the type has no parts.
  EXPECT_THAT(*keys, ElementsAre(Key{30, 2, -1, "webp", ""}));
}

TEST_F(AccessCacheTest, EvictingAVideosChunkRowRemovesEverySegmentOfIt) {
  for (int part : {1, 2, 3}) Put(NewVideoChunkKey(42, part), 10);
  Put(NewVideoChunkKey(7, 1), 10);
  // One byte is asked for, yet 30 are freed: the oldest row stands for the three segments of video
  // 42, and they go together.
  ASSERT_TRUE(cache_.RunCleanup(1));
  EXPECT_THAT(f_.List("chunk"), ElementsAre("000007_0001.m4s"));
  EXPECT_THAT(Rows(), ElementsAre(RowView{50, 7, 10}));
}

TEST_F(AccessCacheTest, SegmentsFetchedOnAMissStayCountedAndUnderTheLimit) {
  // Three segments fit. The fourth makes 400 bytes, and as the video has a single row, the
  // clean-up removes all four; the eighth does the same, which leaves segments 9 and 10 at the
  // end.
  cache_.SetMaxSize(300);
  for (int part = 1; part <= 10; ++part) {
    const Key segment = NewVideoChunkKey(42, part);
    // Every segment is asked for first and stored on the miss, as a player fetches them.
    if (part % 2 == 0) {
      EXPECT_EQ(cache_.GetAsPath(segment), "");
    } else {
      EXPECT_FALSE(cache_.Get(segment));
    }
    Put(segment, 100);
    int64_t on_disk = 0;
    for (const std::string& name : f_.List("chunk")) {
      on_disk += static_cast<int64_t>(fs::file_size(f_.dir() + "/chunk/" + name));
    }
    int64_t recorded = 0;
    for (const RowView& row : Rows()) recorded += row.size;
    EXPECT_EQ(recorded, on_disk) << "after segment " << part;
    EXPECT_LE(on_disk, 300) << "after segment " << part;
  }
  // With every segment gone, a miss drops the row as for any other entry.
  ASSERT_TRUE(cache_.Delete(NewVideoChunkKey(42, 1)));
  Put(NewVideoChunkKey(43, 1), 10);
  fs::remove(f_.dir() + "/chunk/000043_0001.m4s");
  // Asks for a segment that was never stored: what counts for dropping the row is that the video
  // has no segment left, not which one was asked for.
  EXPECT_FALSE(cache_.Get(NewVideoChunkKey(43, 2)));
  EXPECT_THAT(Rows(), IsEmpty());
}

TEST_F(AccessCacheTest, RowsOfATypeThisBuildDoesNotKnowArePassedOverWithAWarning) {
  // A later build's type, recorded before every other entry.
  ASSERT_TRUE(f_.library().repo().CachePut(base::Context::Background(), 55, 42, -1, 10, "bin"));
  Put(NewPhotoRepKey("1920le", 42), 10);
  Put(NewPhotoRepKey("250h", 43), 10);
  // The unknown row is the oldest, but it is skipped and its 10 bytes do not count as freed, so
  // the "1920le" entry is evicted to make up the 5.
  ASSERT_TRUE(cache_.RunCleanup(5));
  EXPECT_THAT(Rows(), ElementsAre(RowView{55, 42, 10}, RowView{20, 43, 10}));
  auto keys = cache_.EvictableKeys(10);
  ASSERT_TRUE(keys);
  EXPECT_THAT(*keys, ElementsAre(NewPhotoRepKey("250h", 43)));
  // Reference 42 now has only the unknown row; passing over it is a success, not a failure.
  ASSERT_TRUE(cache_.DeleteAllReps(base::Context::Background(), 42));
  EXPECT_THAT(f_.log().Text(),
              ::testing::HasSubstr("msg=\"skipping cache row of an unknown type\" type=55"));
}

TEST_F(AccessCacheTest, AMissingFileLosesItsRowWhenReadNotWhenAskedFor) {
  const Key key = NewPhotoRepKey("250h", 42);
  Put(key, 10);
  fs::remove(f_.dir() + "/250h/000042.webp");
  // Has looks at the file alone and leaves the table as it is, so the row is still there until Get
  // finds the file missing.
  EXPECT_FALSE(cache_.Has(key));
  EXPECT_EQ(Rows().size(), 1u);
  auto got = cache_.Get(key);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(ErrNotExist()));
  EXPECT_THAT(Rows(), IsEmpty());

  Put(key, 10);
  Put(NewPhotoRepKey("1920le", 42), 10);
  f_.library().clock().Advance(base::seconds(1));
  EXPECT_EQ(cache_.GetAsPath(key), f_.dir() + "/250h/000042.webp");
  // GetAsPath only queues its time, so the row moves to the end once the pending times are
  // written.
  ASSERT_TRUE(cache_.WriteAccessTimes());
  EXPECT_EQ(f_.Rows().back().type, 20) << "the path was used";
  fs::remove(f_.dir() + "/250h/000042.webp");
  EXPECT_EQ(cache_.GetAsPath(key), "");
  EXPECT_THAT(Rows(), ElementsAre(RowView{30, 42, 10}));
}

TEST_F(AccessCacheTest, AReadThatCannotWriteTheDueAccessTimesFailsAndClosesItsFile) {
  const Key key = NewPhotoRepKey("250h", 42);
  Put(key, 10);
  // With the table gone any write of access times fails, while the cached file can still be
  // opened.
  f_.library().Exec("DROP TABLE cache_access_stat");
  const int open_before = OpenFileCount();
  ASSERT_TRUE(GetByteSlice(cache_, key)) << "its time waits for later hits";
  // Lets the waiting time grow old enough that the next hit has to write it.
  f_.library().clock().Advance(base::microseconds(kMaxTouchDelay));
  auto got = cache_.Get(key);
  EXPECT_FALSE(got);
  // The failed write put its times back, so this hit finds them due again and fails as well.
  auto bytes = GetByteSlice(cache_, key);
  EXPECT_FALSE(bytes) << "the times stay due";
  // `got` is still in scope but holds an error and no reader; a reader left open on the failing
  // path would raise the count.
  EXPECT_EQ(OpenFileCount(), open_before);
}

TEST_F(AccessCacheTest, DeletingAllRepsOfAMediumRemovesItsFilesFolderAndRows) {
  Put(NewPhotoRepKey("250h", 42), 10);
  Put(NewPhotoRepKey("1920le", 42), 10);
  Put(NewOrigKey(42, "IMG.HEIC"), 10);
  Put(NewPhotoRepKey("250h", 43), 10);
  ASSERT_TRUE(cache_.DeleteAllReps(base::Context::Background(), 42));
  EXPECT_THAT(Rows(), ElementsAre(RowView{20, 43, 10}));
  // The original's row yields a key without a file name, so the medium's whole folder is removed
  // and not just one file.
  EXPECT_FALSE(f_.Exists("orig/000042"));
  EXPECT_THAT(f_.List("250h"), ElementsAre("000043.webp"));
  EXPECT_THAT(f_.List("1920le"), IsEmpty());
  EXPECT_THAT(f_.log().Text(),
              ::testing::HasSubstr("msg=\"deleting cache key\" key=\"70:42 (-1)\""));
}

TEST_F(AccessCacheTest, AMovedFileIsRecordedWithItsExtensionSoThatEvictionFindsIt) {
  // Starts outside the cache directory, so the first call has to move the file; the second is
  // given a source that already lies at the key's path.
  f_.WriteFile("../rendered.webp", std::string(25, 'w'));
  const Key key = NewPhotoRepKey("1920le", 42);
  ASSERT_TRUE(cache_.MoveFileIntoCache(fs::path(f_.dir()).parent_path() / "rendered.webp", key));
  // Rendered again in place and handed over at its own path.
  f_.WriteFile("1920le/000042.webp", std::string(30, 'w'));
  ASSERT_TRUE(cache_.MoveFileIntoCache(f_.dir() + "/1920le/000042.webp", key));
  // The row shows 30, the size of the second rendering, not 55, the sum of both.
  EXPECT_THAT(Rows(), ElementsAre(RowView{30, 42, 30}));
  EXPECT_EQ(f_.Rows()[0].extension, "webp");
  // The eviction builds the path from the row alone, so it finds the file only if the recorded
  // extension is right.
  ASSERT_TRUE(cache_.RunCleanup(0));
  EXPECT_FALSE(f_.Exists("1920le/000042.webp"));

  // The source cannot be measured, so the call fails before it writes a row.
  EXPECT_FALSE(cache_.MoveFileIntoCache(f_.dir() + "/gone.webp", key));
  EXPECT_THAT(Rows(), IsEmpty());
}

// Swallows the lines meant for the host, which leaves the log file as the place where the test
// looks for them.
class NullHost : public logging::Logger {
 public:
  void Log(base::Level, std::string_view) override {}
};

TEST_F(AccessCacheTest, ClearAllEmptiesFilesAndTableAndTheLogFileKeepsItsLines) {
  base::Logger logger(logging::NewLogHandler(std::make_shared<NullHost>(),
                                             logging::NewDefaultLeveler(base::kLevelInfo)));
  // Lies inside the cache directory and is open while the cache is cleared. Were it removed, the
  // later line would not be found under this path.
  const std::string log_path = f_.dir() + "/log.txt";
  ASSERT_TRUE(logging::SetLoggerLogFile(logger, log_path));
  logging::SetLoggerFileLoggingEnabled(logger, true);
  std::shared_ptr<db::Repo> repo(&f_.library().repo(), [](db::Repo*) {});
  auto cache = NewAccessCache(repo, f_.files(), logger);

  // Stored through the fixture's cache and cleared through the second one; the two share the files
  // and the table.
  Put(NewPhotoRepKey("250h", 1), 10);
  Put(NewPhotoRepKey("150sq", 1), 10);
  logger.Info("before clearing");
  ASSERT_TRUE(cache->ClearAll());
  logger.Info("after clearing");

  EXPECT_THAT(Rows(), IsEmpty());
  EXPECT_THAT(f_.List("250h"), IsEmpty());
  const std::string log = f_.ReadFile("log.txt");
  EXPECT_THAT(log, ::testing::HasSubstr("before clearing"));
  EXPECT_THAT(log, ::testing::HasSubstr("after clearing"));
  logging::SetLoggerFileLoggingEnabled(logger, false);
}

}  // namespace
}  // namespace brendolax::cache
