/*
 * Drives an upload queue through its public operations and checks both the states it pushes to the
 * recorder and the ones Render builds on request. Time comes from a fake clock that moves only
 * when a test advances it, so throttling and display time are checked to the millisecond. Pushes
 * arrive before the operation returns, which lets a test compare the recorder's count right after
 * a call. Adding an item pushes too, so tests that count pushes take their starting count after
 * it. The last test leaves the single thread and lets workers change and render one queue at once.
 */
#include "core/viewmodels/screens/upload_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/base/fake_clock.h"
#include "core/protobuf/wire.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"

namespace brendolax::screens {
namespace {

using ::testing::ElementsAre;

std::vector<int64_t> ListedIds(const UploadViewModelSnapshot& s) {
  std::vector<int64_t> ids;
  for (const UploadItem& item : s.items()) ids.push_back(item.id());
  return ids;
}

class UploadViewModelTest : public testing::RecordedStatesTest<UploadViewModelSnapshot> {
 protected:
  UploadViewModelTest() { upload_.SetHandler(states.Handler()); }

  void Add(int64_t id, int64_t state = kUploadPending) {
    upload_.AddItem(id, 0, state, "IMG_" + std::to_string(id) + ".jpg", "/p/" + std::to_string(id),
                    1000);
  }
  // Renders anew instead of reading the last pushed state, so it also shows progress that was kept
  // without a push. Rendering drops done items whose display time is over.
  UploadItem Item(size_t index = 0) { return upload_.Render().items(static_cast<int>(index)); }

  // Declared before upload_, which keeps a reference to it: members are built in this order and
  // destroyed in reverse.
  base::FakeClock clock_;
  UploadViewModel upload_{clock_};
};

TEST_F(UploadViewModelTest, ItemsAreListedByStateThenId) {
  Add(7, kUploadUploading);
  Add(2, kUploadPending);
  Add(1, kUploadFailed);
  Add(9, kUploadProcessing);
  Add(3, kUploadDone);
  Add(5, 42);  // unknown: waits with the pending ones
  Add(4, kUploadIndexing);
  const UploadViewModelSnapshot s = upload_.Render();
  // Processing 9, uploading 7, confirming 4, waiting 2 and 5 by id, done 3, failed 1. The clock
  // stands still, so the done item is still listed.
  EXPECT_THAT(ListedIds(s), ElementsAre(9, 7, 4, 2, 5, 3, 1));
  EXPECT_EQ(s.items(4).state(), UPLOAD_ITEM_STATE_UNSPECIFIED);
  EXPECT_EQ(s.items(4).name(), "IMG_5.jpg");
}

TEST_F(UploadViewModelTest, ProgressIsClampedToTheTotal) {
  Add(1);
  struct Case {
    int64_t uploaded, total;
    int64_t stored;
    int percent;
    const char* uploaded_text;
    const char* total_text;
  };
  // The cases run in turn on one item. Without a total there is nothing to clamp to, so 1536 of 0
  // keeps its bytes at 0 %. In the last case 100 * 2^62 would not fit in 64 bits, and the share
  // just below 100 % must round down to 99, although both texts read "4 EB".
  for (const Case& c : {
           Case{150, 100, 100, 100, "100 B", "100 B"},
           Case{0, 2048, 0, 0, "0 B", "2 kB"},
           Case{-5, -1, 0, 0, "", ""},
           Case{1536, 0, 1536, 0, "1.5 kB", ""},
           Case{512, 2048, 512, 25, "512 B", "2 kB"},
           Case{int64_t{1} << 62, (int64_t{1} << 62) + 1, int64_t{1} << 62, 99, "4 EB", "4 EB"},
       }) {
    upload_.SetItemProgress(1, c.uploaded, c.total);
    const UploadItem item = Item();
    EXPECT_EQ(item.uploaded_bytes(), c.stored) << c.uploaded << "/" << c.total;
    EXPECT_EQ(item.progress(), c.percent) << c.uploaded << "/" << c.total;
    EXPECT_EQ(item.uploaded_bytes_human(), c.uploaded_text) << c.uploaded << "/" << c.total;
    EXPECT_EQ(item.total_bytes_human(), c.total_text) << c.uploaded << "/" << c.total;
  }
}

TEST_F(UploadViewModelTest, SteadyProgressIsPushedAtMostFourTimesASecond) {
  Add(1);
  const size_t added = states.Count();
  upload_.SetItemProgress(1, 1000, 100'000);  // the first bytes go at once
  EXPECT_EQ(states.Count(), added + 1);
  clock_.Advance(base::milliseconds(100));
  upload_.SetItemProgress(1, 5000, 100'000);  // 5 %, too soon
  EXPECT_EQ(states.Count(), added + 1);
  // Now 300 ms after the last push, which was the one for the first bytes; the update held back at
  // 100 ms did not restart the interval.
  clock_.Advance(base::milliseconds(200));
  upload_.SetItemProgress(1, 6000, 100'000);
  EXPECT_EQ(states.Count(), added + 2);
  EXPECT_EQ(states.Last().items(0).progress(), 6);

  // A step back, a new total and completion go at once.
  upload_.SetItemProgress(1, 3000, 100'000);
  upload_.SetItemProgress(1, 3000, 200'000);
  upload_.SetItemProgress(1, 200'000, 200'000);
  // Three more pushes while the clock stood still, so each of them bypassed the 250 ms interval.
  EXPECT_EQ(states.Count(), added + 5);
}

TEST_F(UploadViewModelTest, ProgressThatShowsNothingNewPushesNothingButIsKept) {
  Add(1);
  upload_.SetItemProgress(1, 1'000'000, 1'000'000'000);
  const size_t pushed = states.Count();
  // Longer than the interval, so only the unchanged texts and percentage can hold the next push
  // back: 1,000,000 / 1024 and 1,000,100 / 1024 both round to 977.
  clock_.Advance(base::seconds(1));
  // Still 0 %, "977 kB" of "954 MB".
  upload_.SetItemProgress(1, 1'000'100, 1'000'000'000);
  upload_.SetItemProgress(404, 5, 10);  // not in the queue
  EXPECT_EQ(states.Count(), pushed);
  EXPECT_EQ(Item().uploaded_bytes(), 1'000'100);
  EXPECT_EQ(Item().uploaded_bytes_human(), "977 kB");
}

TEST_F(UploadViewModelTest, DoneItemsStayListedForTwoSeconds) {
  clock_.Advance(base::seconds(10));
  Add(1);
  upload_.SetItemProgress(1, 10, 2048);
  upload_.SetItemState(1, kUploadDone);
  const UploadItem done = states.Last().items(0);
  EXPECT_EQ(done.finished_at(), clock_.Now().UnixMilli());
  EXPECT_EQ(done.progress(), 100);
  // The text shows the whole 2048 bytes, although only 10 were reported before the item was done.
  EXPECT_EQ(done.uploaded_bytes_human(), "2 kB");
  clock_.Advance(base::seconds(2));
  // The limit itself still counts as shown: the item is listed at exactly 2000 ms and gone at 2001
  // ms.
  EXPECT_EQ(upload_.Render().items_size(), 1);
  clock_.Advance(base::milliseconds(1));
  EXPECT_EQ(upload_.Render().items_size(), 0);
}

TEST_F(UploadViewModelTest, FailuresCountOnceAndStayUntilTheNextPass) {
  upload_.SetTotalItems(4);
  Add(1);
  Add(2);
  Add(3);
  upload_.SetItemError(1, "quota exceeded");
  upload_.SetItemError(1, "quota still exceeded");  // replaces the text, counts no more
  upload_.SetItemState(2, kUploadDone);
  // Turning from done to failed also clears the finish time; otherwise the item would drop out
  // after the 5 s below.
  upload_.SetItemError(2, "confirm failed");  // was done: counted already
  upload_.SetItemState(3, kUploadPending);    // back in the queue: counted and dropped
  upload_.SetItemState(404, kUploadDone);     // unknown: an unchanged state
  clock_.Advance(base::seconds(5));
  const UploadViewModelSnapshot s = upload_.Render();
  EXPECT_THAT(ListedIds(s), ElementsAre(1, 2));
  EXPECT_EQ(s.items(0).error_message(), "quota still exceeded");
  EXPECT_EQ(s.items(1).state(), UPLOAD_ITEM_STATE_FAILED);
  EXPECT_EQ(s.items(1).finished_at(), 0);
  // Items 1, 2 and 3 count once each: 3 of 4 is 75 %, with one left pending.
  EXPECT_EQ(s.finished_items(), 3);
  EXPECT_EQ(s.pending_items(), 1);
  EXPECT_EQ(s.progress(), 75);

  upload_.SetItemState(1, kUploadProcessing);  // a retry clears the error
  EXPECT_EQ(states.Last().items(0).error_message(), "");
  // A new pass removes failed items as well, which finishing a pass does not.
  upload_.SetTotalItems(2);
  EXPECT_EQ(states.Last().items_size(), 0);
}

TEST_F(UploadViewModelTest, PassProgressIsClampedToTheTotal) {
  // No total is set yet, so the percentage has to be 0 instead of a division by zero.
  EXPECT_EQ(upload_.Render().progress(), 0);
  upload_.SetTotalItems(3);
  // One item more than the total: the fourth must not give 4 finished, -1 pending or 133 %.
  for (int64_t id : {1, 2, 3, 4}) {
    Add(id);
    upload_.SetItemState(id, kUploadDone);
    if (id == 3) {
      EXPECT_EQ(states.Last().progress(), 100);
    }
  }
  EXPECT_EQ(states.Last().finished_items(), 3);
  EXPECT_EQ(states.Last().pending_items(), 0);
  EXPECT_EQ(states.Last().progress(), 100);

  // With a total of 0 the finished count is clamped to 0 even though an item was processed.
  upload_.SetTotalItems(0);
  Add(5);
  upload_.SetItemState(5, kUploadDone);
  EXPECT_EQ(states.Last().progress(), 0);
  EXPECT_EQ(states.Last().finished_items(), 0);
}

TEST_F(UploadViewModelTest, FinishingAPassKeepsOnlyTheFailedItems) {
  upload_.SetRunning(true);
  upload_.SetTotalItems(5);
  Add(1);
  Add(2, kUploadUploading);
  upload_.SetItemError(1, "bad file");
  upload_.SetRunning(false);
  upload_.SetFinished();
  // Item 2 was still uploading and leaves with the pass; item 1 stays because it failed.
  const UploadViewModelSnapshot s = states.Last();
  EXPECT_THAT(ListedIds(s), ElementsAre(1));
  EXPECT_EQ(s.pending_items(), 0);
  EXPECT_TRUE(s.finished());
  EXPECT_FALSE(s.running());
  upload_.RemoveItem(1);
  EXPECT_EQ(states.Last().items_size(), 0);
  // Still 5: finishing counted the whole total, though only item 1 had been processed by itself,
  // and removing an item does not lower the count.
  EXPECT_EQ(states.Last().finished_items(), 5);
}

TEST_F(UploadViewModelTest, NamesThatAreNotUtf8StillEncode) {
  // The byte e9 opens a three-byte sequence in UTF-8, but a dot follows, so it is invalid. It is
  // dropped without a replacement character, which gives "caf.jpg".
  upload_.AddItem(1, 0, kUploadPending, "caf\xe9.jpg", "/p/caf\xe9.jpg", 1);
  upload_.SetItemError(1, "cannot open /p/caf\xe9.jpg");
  const base::Result<std::string> bytes = upload_.GetSnapshotBytes();
  ASSERT_TRUE(bytes) << bytes.error().Message();
  const base::Result<UploadViewModelSnapshot> back =
      protobuf::Decode<UploadViewModelSnapshot>(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->items(0).name(), "caf.jpg");
}

// The upload workers and the shell's renders meet under the one lock.
TEST_F(UploadViewModelTest, WorkersReportingAtOnceLoseNoCount) {
  constexpr int kWorkers = 5;
  constexpr int kEach = 10;
  upload_.SetTotalItems(kWorkers * kEach);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    // The worker number is copied because the loop changes it while the thread runs; the rest is
    // shared by reference, which holds until the join.
    workers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        // Each worker has its own range of ids, worker 2 for example 20 to 29, so no worker
        // replaces another's item and the expected count is exactly 50.
        const int64_t id = w * kEach + i;
        upload_.AddItem(id, 0, kUploadPending, "x", "y", 100);
        upload_.SetItemState(id, kUploadUploading);
        for (int64_t b = 0; b <= 100; b += 25) upload_.SetItemProgress(id, b, 100);
        upload_.SetItemState(id, kUploadDone);
        (void)upload_.GetSnapshotBytes();
      }
    });
  }
  for (auto& t : workers) t.join();
  const UploadViewModelSnapshot s = upload_.Render();
  // A single lost increment would show here as 49.
  EXPECT_EQ(s.finished_items(), kWorkers * kEach);
  EXPECT_EQ(s.progress(), 100);
}

}  // namespace
}  // namespace brendolax::screens
