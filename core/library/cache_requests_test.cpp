/*
 * Checks display-name requests, the supplier's choice of source and the bulk caching task against
 * a fixture that records queued requests and waits in order. The bulk tests compare that record
 * and the observer's calls with full expected sequences, so moving a wait or a progress report
 * makes them fail. Two tests replace one callback of the services to bring about a wait that does
 * not finish: one blocks the worker's wait, the other refuses to start the thread.
 */
#include "core/library/cache_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "core/base/format.h"
#include "core/base/testing/temp_folder.h"
#include "core/cache/key.h"
#include "core/library/file_bytes.h"
#include "core/library/testing/media_fixture.h"

namespace brendolax::library {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Keeps the calls as text in one list, so that a test also checks the order between messages,
// totals and progress.
class RecordingTaskObserver final : public app::AsyncTaskObserver {
 public:
  void SetFinished(int64_t count) override { calls.push_back(base::Sprintf("finished %d", count)); }
  void SetMessage(const std::string &text) override { calls.push_back("message " + text); }
  void SetTotal(int64_t count) override { calls.push_back(base::Sprintf("total %d", count)); }
  std::vector<std::string> calls;
};

class CacheRequestsTest : public ::testing::Test {
 protected:
  // Folds both outcomes into one string, the supplied bytes or "error " and the message, so that
  // the case table can hold either.
  std::string Supplied(int64_t id, std::string rep) {
    auto bytes = requests_.Supply(base::Context(), {id, std::move(rep)});
    if (!bytes) return "error " + bytes.error().Message();
    return std::string(bytes->begin(), bytes->end());
  }

  testing::MediaFixture f_;
  // Built from f_, so it must stay declared after it.
  CacheRequests requests_{f_.parts(), f_.media()};
};

TEST_F(CacheRequestsTest, DisplayNamesMapToRepresentations) {
  requests_.RequestCache(1, "large");
  requests_.RequestCache(2, "thumb_square");
  requests_.RequestCacheDeferred(3, "large");
  // 1920le is what large maps to, not a display name itself, so it is refused like the empty name
  // and neither reaches the queue.
  requests_.RequestCache(4, "1920le");
  requests_.RequestCacheDeferred(5, "");
  EXPECT_THAT(f_.requests(),
              ElementsAre("1 1920le immediate", "2 150sq immediate", "3 1920le deferred"));
  EXPECT_THAT(f_.log().Text(), HasSubstr("requested invalid cache representation"));
}

TEST_F(CacheRequestsTest, SupplierChoosesTheLocalFileOrTheServiceByConnection) {
  f_.ServeRepresentation("downloaded");
  int n = 0;
  struct Case {
    bool local;
    std::optional<std::string> remote;
    std::string connection;
    bool render_fails;
    std::string outcome;  // "local" for a render of the local file
  };
  // The local file is used only when there is no connection or no remote id. When its render
  // fails, the supplier goes on to the remote checks, so the error is "offline" with a remote id
  // and "no-local-and-remote" without one.
  for (const Case &c : {
           Case{true, std::nullopt, "wifi", false, "local"},
           Case{true, std::nullopt, "offline", true, "error no-local-and-remote"},
           Case{true, "9001", "offline", false, "local"},
           Case{true, "9001", "offline", true, "error offline"},
           Case{true, "9001", "wifi", false, "downloaded"},
           Case{false, "9001", "cellular", false, "downloaded"},
           Case{false, "9001", "offline", false, "error offline"},
           Case{false, std::nullopt, "wifi", false, "error no-local-and-remote"},
       }) {
    SCOPED_TRACE(
        base::Sprintf("local %t remote %s %s", c.local, c.remote.value_or("none"), c.connection));
    // The counter makes the remote ids distinct, as in 90010 and 90011, since the media of all
    // cases stay in the same fixture.
    const int64_t id = f_.AddMedium(
        c.local, c.remote ? std::optional(*c.remote + std::to_string(n++)) : std::nullopt);
    f_.host().SetConnectionType(c.connection);
    f_.host().fail_runs = c.render_fails;
    const std::string got = Supplied(id, "150sq");
    // A render names its source file in its output, which is how the test tells it from a
    // download.
    if (c.outcome == "local") {
      EXPECT_THAT(got, HasSubstr("of " + f_.LocalFile(id)));
    } else {
      EXPECT_EQ(got, c.outcome);
    }
  }
  // The same id fails differently by representation: 150sq looks up a medium, face_thumbnail a
  // face.
  EXPECT_EQ(Supplied(404, "150sq"), "error no such media with id 404 or ctx cancelled");
  EXPECT_THAT(Supplied(404, "face_thumbnail"), HasSubstr("error face with id 404"));
}

TEST_F(CacheRequestsTest, TheWorkerStoresALocalPhotosOwnFileAsItsLargePicture) {
  // Without a remote id the supplier takes the local file whatever the connection.
  const int64_t id = f_.AddMedium(true, std::nullopt);
  // The fixture owns the cache, so the shared pointer gets a deleter that does nothing.
  cache::Worker worker(2, std::shared_ptr<cache::Cache>(&f_.access_cache(), [](cache::Cache *) {}),
                       requests_.Supplier(), nullptr, f_.log().logger(), nullptr);
  worker.Start();
  worker.Request(id, "1920le");
  worker.WaitForCompletion();
  worker.Stop();
  EXPECT_EQ(ReadFileBytes(f_.cache().Reference(cache::NewPhotoRepKey("1920le", id))).value(),
            ReadFileBytes(f_.LocalFile(id)).value());
}

TEST_F(CacheRequestsTest, CacheItemsQueuesWhatTheCacheLacksAndWaitsEveryHundred) {
  std::vector<std::string> expected_requests;
  std::vector<std::string> expected_reports = {"message Downloading", "total 250"};
  for (int p = 0; p < 250; ++p) {
    const int64_t id = f_.AddMedium(false, std::to_string(9000 + p));
    expected_requests.push_back(base::Sprintf("%d 250h immediate", id));
    // The wait follows the requests at positions 0, 100 and 200, so one request precedes the first
    // wait and a hundred precede each of the next two. The remaining 49 are covered by the final
    // wait.
    if (p % 100 == 0) expected_requests.push_back("wait");
    // Progress is the position, so the last report is "finished 249" and only the closing message
    // carries the full count.
    expected_reports.push_back(base::Sprintf("finished %d", p));
  }
  // Already cached, and not on the service: neither is queued.
  const int64_t cached = f_.AddMedium(false, "8999");
  EXPECT_TRUE(
      cache::PutByteSlice(f_.cache(), crypto::AsBytes("x"), cache::NewPhotoRepKey("250h", cached)));
  f_.AddMedium(true, std::nullopt);
  expected_requests.push_back("wait");
  expected_reports.push_back("message finished, cached 250 items");

  RecordingTaskObserver observer;
  requests_.CacheItems(base::Context(), "250h", observer);
  EXPECT_THAT(f_.requests(), ElementsAreArray(expected_requests));
  EXPECT_THAT(observer.calls, ElementsAreArray(expected_reports));
}

TEST_F(CacheRequestsTest, CacheItemsWithNothingToDo) {
  const int64_t cached = f_.AddMedium(false, "9001");
  EXPECT_TRUE(cache::PutByteSlice(f_.cache(), crypto::AsBytes("x"),
                                  cache::NewPhotoRepKey("150sq", cached)));
  RecordingTaskObserver all_cached;
  requests_.CacheItems(base::Context(), "150sq", all_cached);
  // An empty list still goes through the final wait and the closing message.
  EXPECT_THAT(all_cached.calls,
              ElementsAre("message Downloading", "total 0", "message finished, cached 0 items"));

  RecordingTaskObserver invalid;
  requests_.CacheItems(base::Context(), "orig", invalid);
  EXPECT_THAT(invalid.calls,
              ElementsAre("message Invalid representation", "total 0", "finished 0"));

  f_.host().SetConnectionType("offline");
  RecordingTaskObserver offline;
  requests_.CacheItems(base::Context(), "150sq", offline);
  EXPECT_THAT(offline.calls,
              ElementsAre("message Offline: cannot download", "total 0", "finished 0"));
  // Only the first run got as far as waiting; the invalid and the offline one returned before it.
  EXPECT_THAT(f_.requests(), ElementsAre("wait"));
}

TEST_F(CacheRequestsTest, AnEndedContextEndsTheWaitWhileTheWorkerIsBusy) {
  std::promise<void> release;
  base::CancellableContext ctx = base::WithCancel(base::Context());
  MediaServices media = f_.media();
  // The library is empty, so the only call comes from the waiting thread of the final step. It
  // cancels the context and then blocks, which leaves the context's end as the only way out for
  // the caller.
  media.wait_cache_requests = [busy = release.get_future().share(), cancel = ctx.cancel] {
    cancel();
    busy.wait();
  };
  CacheRequests requests(f_.parts(), media);
  RecordingTaskObserver observer;
  requests.CacheItems(ctx.ctx, "150sq", observer);
  EXPECT_THAT(observer.calls, ElementsAre("message Downloading", "total 0"));
  EXPECT_THAT(f_.log().Text(), HasSubstr("cacheItems wait cancelled by context"));
  // Released only after CacheItems has returned, which shows that the caller did not wait for the
  // thread.
  release.set_value();
}

TEST_F(CacheRequestsTest, AWaitThatCannotStartEndsAtOnce) {
  // The owner is closing: no thread starts, so none would ever say the worker
  // is done, and a context that never ends must not hold the caller.
  LibraryServices closing = f_.parts();
  closing.go = [](std::function<void()>) { return false; };
  CacheRequests requests(closing, f_.media());
  RecordingTaskObserver observer;
  requests.CacheItems(base::Context::Background(), "150sq", observer);
  EXPECT_THAT(observer.calls, ElementsAre("message Downloading", "total 0"));
  // A refused start takes the same path as a cancelled wait, so the log line is the same and no
  // closing message follows.
  EXPECT_THAT(f_.log().Text(), HasSubstr("cacheItems wait cancelled by context"));
}

}  // namespace
}  // namespace brendolax::library
