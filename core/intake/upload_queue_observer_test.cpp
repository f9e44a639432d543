/*
 * Checks which reports of an upload pass through the queue observer, and that the queue is updated
 * before the inner observer hears. The inner observer here writes down each report together with
 * what the queue shows at that instant, so a wrong order appears as an old state or byte count in
 * the text.
 */
#include "core/intake/upload_queue_observer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/format.h"

namespace brendolax::intake {
namespace {

using ::testing::ElementsAre;

// Writes each report, with the state the queue showed for the medium at that moment.
class RecordingObserver final : public upload::UploadObserver {
 public:
  explicit RecordingObserver(std::shared_ptr<screens::UploadViewModel> queue)
      : queue_(std::move(queue)) {}
  void Confirming(int64_t id) override { Add("Confirming", id); }
  void Error(int64_t id, const base::Error& e) override { Add("Error " + e.Message(), id); }
  void Processing(int64_t id) override { Add("Processing", id); }
  void UploadProgress(int64_t id, int64_t done, int64_t total) override {
    Add(base::Sprintf("UploadProgress %d/%d", done, total), id);
  }
  void Uploaded(int64_t id) override { Add("Uploaded", id); }
  void Uploading(int64_t id) override { Add("Uploading", id); }

  std::vector<std::string> reports;

 private:
  // Reads the first item whatever the id, so the queue must hold at least one, and a report on
  // another medium still shows the first item's state.
  void Add(std::string_view what, int64_t id) {
    // A copy: the rendered snapshot is gone at the end of the statement.
    const UploadItem item = queue_->Render().items(0);
    reports.push_back(base::Sprintf("%s %d (queue: state %d, %d bytes)", what, id,
                                    static_cast<int>(item.state()), item.uploaded_bytes()));
  }
  std::shared_ptr<screens::UploadViewModel> queue_;
};

class UploadQueueObserverTest : public ::testing::Test {
 protected:
  // Medium 7 is a photo of 1024 bytes in state -3, the starting point that the expected texts
  // below build on.
  void SetUp() override { queue_->AddItem(7, 0, -3, "a.jpg", "", 1024); }

  // Declared before inner_, which copies this pointer when it is constructed.
  std::shared_ptr<screens::UploadViewModel> queue_ = std::make_shared<screens::UploadViewModel>();
  RecordingObserver inner_{queue_};
};

TEST_F(UploadQueueObserverTest, ConfirmingAndProgressReachTheQueueBeforeTheInnerObserver) {
  UploadQueueObserver observer(inner_, queue_);
  // Progress leaves the state at -3 and sets 512 bytes; confirming then moves the state to -2 and
  // keeps the bytes.
  observer.UploadProgress(7, 512, 1024);
  observer.Confirming(7);
  EXPECT_THAT(inner_.reports, ElementsAre("UploadProgress 512/1024 7 (queue: state -3, 512 bytes)",
                                          "Confirming 7 (queue: state -2, 512 bytes)"));
}

// Processing, uploaded and the failure are the medium upload's to announce, once.
TEST_F(UploadQueueObserverTest, OnlyUploadingPassesOfTheOtherReportsAndNoneTouchesTheQueue) {
  UploadQueueObserver observer(inner_, queue_);
  observer.Processing(7);
  observer.Uploading(7);
  observer.Uploaded(7);
  observer.Error(7, base::Error("refused"));
  EXPECT_THAT(inner_.reports, ElementsAre("Uploading 7 (queue: state -3, 0 bytes)"));
  EXPECT_EQ(queue_->Render().items(0).state(), -3);
}

TEST_F(UploadQueueObserverTest, WithoutAQueueOrForAMediumItLacksOnlyTheInnerObserverHears) {
  // inner_ still reads the test's own queue, which this observer doesn't have, hence the unchanged
  // -3 and 0 bytes in both reports.
  UploadQueueObserver without_queue(inner_, nullptr);
  without_queue.UploadProgress(7, 512, 1024);
  without_queue.Confirming(7);
  // A medium the queue does not hold changes no item and is still reported.
  UploadQueueObserver observer(inner_, queue_);
  // The report names medium 9, but the state beside it is that of medium 7, the one item in the
  // queue.
  observer.Confirming(9);
  EXPECT_EQ(queue_->Render().items_size(), 1);
  EXPECT_THAT(inner_.reports, ElementsAre("UploadProgress 512/1024 7 (queue: state -3, 0 bytes)",
                                          "Confirming 7 (queue: state -3, 0 bytes)",
                                          "Confirming 9 (queue: state -3, 0 bytes)"));
}

}  // namespace
}  // namespace brendolax::intake
