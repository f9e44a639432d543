/*
 * Runs pushes against a database fixture and a fake service that records what it receives. A test
 * stores rows marked dirty, pushes either directly with Push or in the background through the task
 * group, and then looks at the bodies sent and at which rows are still dirty. The two hooks are
 * backed by online_ and sync_errors_, so a test can go offline and see which failures were handed
 * on. After a background push the group is waited for or closed before the results are read.
 */
#include "core/app/settings_push.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>

#include "core/api/testing/fake_service.h"
#include "core/app/feature_flags.h"
#include "core/app/settings.h"
#include "core/base/testing/temp_folder.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::app {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::string_view kPath = "/api/v1/account/feature-settings";

class SettingsPushTest : public ::testing::Test {
 protected:
  // Members go in reverse order, so push_ would be destroyed before tasks_. Closing the group here
  // first keeps a background push from using a push_ that is gone.
  ~SettingsPushTest() override { tasks_.Close(); }

  std::shared_ptr<db::Repo> Repo() {
    // The fixture owns the repo; the empty deleter keeps the shared pointer from deleting it a
    // second time.
    return std::shared_ptr<db::Repo>(&f_.repo(), [](db::Repo*) {});
  }
  // The "featureFlags" object of each push the service received.
  std::vector<nlohmann::json> Sent() const {
    std::vector<nlohmann::json> sent;
    for (const auto& r : service_.Requests()) {
      // Failed requests are listed too, in the order received. A body without "featureFlags" makes
      // at() throw, which fails the test.
      if (r.path == kPath) sent.push_back(nlohmann::json::parse(r.body).at("featureFlags"));
    }
    return sent;
  }
  const base::Context ctx_ = base::Context::Background();

  db::testing::RepoFixture f_;
  base::testing::TempFolder crash_dir_;
  api::testing::FakeService service_;
  std::unique_ptr<crash::CrashHandler> crash_ =
      crash::NewCrashHandler(crash_dir_.path(), "", "1.5.1", "test device",
                             {.logger = f_.log().logger()})
          .value();
  utils::TaskGroup tasks_;
  // Atomic because the hook reads it on a thread of the group while the test sets it.
  std::atomic<bool> online_ = true;
  // Filled by the hook on a thread of the group and not locked, so read it only after
  // tasks_.Wait() or tasks_.Close().
  std::vector<std::string> sync_errors_;
  // Declared last because it is built from the members above and keeps references to crash_ and
  // tasks_.
  SettingsPush push_{
      Repo(),
      std::make_shared<api::ApiClient>(service_.BaseUrl(), "agent", f_.log().logger()),
      *crash_,
      tasks_,
      f_.log().logger(),
      {.remote_allowed = [this] { return online_.load(); },
       .on_sync_error = [this](const base::Error& e) { sync_errors_.push_back(e.Message()); }}};
};

TEST_F(SettingsPushTest, NothingDirtySendsAnEmptyObject) {
  ASSERT_TRUE(push_.Push(ctx_));
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0], nlohmann::json::object());
}

TEST_F(SettingsPushTest, SendsTheServiceKeysByTheirNamesAndMarksEveryRowClean) {
  f_.PutSettingRow("showMap", "true", true);
  f_.PutSettingRow("feature_face_sync", "false", true);
  // Only the exact text "true" counts as on, so "True" goes out as false below.
  f_.PutSettingRow("feature_face_recognition", "True", true);
  // This row has no key in the request, yet the push marks it clean like the others.
  f_.PutSettingRow("feature_debug_logs", "true", true);
  ASSERT_TRUE(push_.Push(ctx_));
  EXPECT_EQ(
      Sent().at(0),
      nlohmann::json({{"showGpsMap", true}, {"faceSync", false}, {"faceRecognition", false}}));
  for (auto key :
       {"showMap", "feature_face_sync", "feature_face_recognition", "feature_debug_logs"}) {
    EXPECT_FALSE(f_.SettingDirty(key)) << key;
  }
}

TEST_F(SettingsPushTest, AFailedRequestLeavesTheRowsForTheNextPush) {
  f_.PutSettingRow("showMap", "true", true);
  // The queued reply serves one request: the first push gets the 500, the second the fake's usual
  // answer.
  service_.EnqueueReply("PUT", kPath, {.status = 500, .body = "down"});
  auto failed = push_.Push(ctx_);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().Message(), StartsWith("failed to update settings: "));
  EXPECT_TRUE(f_.SettingDirty("showMap"));
  ASSERT_TRUE(push_.Push(ctx_));
  // Index 1, since the failed request was recorded as index 0. The same value goes out again
  // because its row stayed dirty.
  EXPECT_EQ(Sent().at(1), nlohmann::json({{"showGpsMap", true}}));
  EXPECT_FALSE(f_.SettingDirty("showMap"));
}

// The acceptance case: a flag and a setting changed while the request is on its way.
TEST_F(SettingsPushTest, AValueChangedDuringThePushGoesWithTheNext) {
  Settings settings(f_.log().logger(), Repo());
  FeatureFlags flags(Repo());
  ASSERT_TRUE(flags.SetFeatureEnabled("face_sync", true));
  settings.SetShowMap(true);
  std::atomic<int> calls = 0;
  service_.SetHandler("PUT", std::string(kPath), [&](const api::testing::RecordedRequest&) {
    // Only the first request changes the values. They are written after the push has read its rows
    // and before it marks them clean, which is the gap under test.
    if (calls++ == 0) {
      EXPECT_TRUE(flags.SetFeatureEnabled("face_sync", false));
      settings.SetShowMap(false);
    }
    return api::testing::FakeReply{.status = 204};
  });
  ASSERT_TRUE(push_.Push(ctx_));
  // The rows now hold false while true was sent, so neither may be marked clean.
  EXPECT_TRUE(f_.SettingDirty("feature_face_sync"));
  EXPECT_TRUE(f_.SettingDirty("showMap"));
  ASSERT_TRUE(push_.Push(ctx_));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], nlohmann::json({{"showGpsMap", true}, {"faceSync", true}}));
  EXPECT_EQ(sent[1], nlohmann::json({{"showGpsMap", false}, {"faceSync", false}}));
  EXPECT_FALSE(f_.SettingDirty("feature_face_sync"));
}

TEST_F(SettingsPushTest, BackgroundPushSkipsOfflineAndReportsFailures) {
  f_.PutSettingRow("feature_debug_logs", "true", true);
  online_ = false;
  push_.StartPushIfOnline();
  tasks_.Wait();
  EXPECT_TRUE(Sent().empty());
  // Being offline is not a failure: the row waits, and only the log tells of the skip.
  EXPECT_TRUE(f_.SettingDirty("feature_debug_logs"));
  EXPECT_THAT(f_.log().Lines(),
              Contains(HasSubstr("skipping settings sync because device is offline")));

  online_ = true;
  service_.EnqueueReply("PUT", kPath, {.status = 503});
  push_.StartPushIfOnline();
  tasks_.Wait();
  ASSERT_EQ(sync_errors_.size(), 1u);
  EXPECT_THAT(sync_errors_[0], StartsWith("failed to update settings: "));
  EXPECT_THAT(f_.log().Lines(), Contains(HasSubstr("failed to sync settings")));

  // The 503 is used up, so this push succeeds and cleans the row that the failed one left dirty.
  push_.StartPushIfOnline();
  tasks_.Wait();
  EXPECT_FALSE(f_.SettingDirty("feature_debug_logs"));
}

// Close cancels a push under way: that is no failure (the change stays dirty and goes
// with the next push), so nothing is shown or logged as one.
TEST_F(SettingsPushTest, APushCancelledByCloseIsNoFailure) {
  f_.PutSettingRow("showMap", "true", true);
  std::promise<void> arrived;
  service_.SetHandler("PUT", std::string(kPath), [&](const api::testing::RecordedRequest&) {
    // A promise can be set only once, so this handler is good for a single request.
    arrived.set_value();
    return api::testing::FakeReply{200, "{}", {}, "application/json", std::chrono::seconds(60)};
  });
  push_.StartPushIfOnline();
  // Waits until the request has reached the service; otherwise Close could come before the push
  // had started, and the test would prove nothing about cancelling.
  arrived.get_future().wait();
  tasks_.Close();
  EXPECT_TRUE(sync_errors_.empty());
  EXPECT_THAT(f_.log().Lines(), Not(Contains(HasSubstr("level=ERROR"))));
  EXPECT_TRUE(f_.SettingDirty("showMap"));
}

}  // namespace
}  // namespace brendolax::app
