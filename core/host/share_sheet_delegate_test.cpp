#include "core/host/share_sheet_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/base/stop.h"
#include "core/base/testing/temp_folder.h"
#include "core/host/testing/facade_host_fixture.h"
#include "core/viewmodels/testing/gate.h"

namespace brendolax::host {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(IdsToStringTest, JoinsDecimalIdsWithCommas) {
  EXPECT_EQ(IdsToString({}), "");
  EXPECT_EQ(IdsToString({7}), "7");
  EXPECT_EQ(IdsToString({3, 12}), "3,12");
  EXPECT_EQ(IdsToString({-4, 0}), "-4,0");
}

class ShareSheetDelegateTest : public ::testing::Test {
 protected:
  ShareSheetDelegateTest() {
    f_.StoreAccount();
    f_.Open();
    delegate_ = std::make_unique<CoreShareSheetDelegate>(f_.facade(), f_.models(), threads_);
    // Each medium gets a decrypted copy of its own; medium 2 cannot be read.
    f_.facade().SetShareableFileSource(
        [this](int64_t id, std::string_view rep) -> base::Result<facade::ShareableFile> {
          if (id == 2) return base::Error("medium 2 is unreadable");
          const fs::path copy = Copy(id, rep);
          std::ofstream(copy) << "bytes of " << id;
          return facade::ShareableFile(copy.string(), fs::file_size(copy), true);
        });
  }

  ShareBottomSheetState WaitForSheet(std::function<bool(const ShareBottomSheetState&)> done) {
    threads_.Wait();
    const ShareBottomSheetState state = f_.models().share_bottom_sheet->Render();
    EXPECT_TRUE(done(state)) << state.DebugString();
    return state;
  }

  static bool Exists(const std::string& path) { return fs::exists(path); }
  fs::path Copy(int64_t id, std::string_view rep) const {
    return fs::path(f_.folder().path()) / ("copy-" + std::to_string(id) + "-" + std::string(rep));
  }

  testing::FacadeHostFixture f_;
  utils::TaskGroup threads_;
  std::unique_ptr<CoreShareSheetDelegate> delegate_;
};

TEST_F(ShareSheetDelegateTest, AFailedPreparationStopsAtTheFailureAndRemovesItsCopies) {
  std::vector<int64_t> progress;
  const auto prepared = delegate_->PrepareNativeShare(
      {1, 2, 3}, "original", [&](int64_t done) { progress.push_back(done); });
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().Message(), "medium 2 is unreadable");
  EXPECT_THAT(progress, ElementsAre(1));
  EXPECT_FALSE(Exists(Copy(1, "original").string()));
  EXPECT_FALSE(Exists(Copy(3, "original").string()));
}

TEST_F(ShareSheetDelegateTest, CopiesStayUntilTheNextPreparationOrTheDelegateGoes) {
  EXPECT_THAT(*delegate_->PrepareNativeShare({}, "original", nullptr), IsEmpty());

  const auto first = delegate_->PrepareNativeShare({1, 3}, "original", nullptr);
  ASSERT_TRUE(first) << first.error().Message();
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ((*first)[1].size, 10);  // "bytes of 3"
  EXPECT_TRUE(Exists((*first)[0].path) && Exists((*first)[1].path));

  const auto second = delegate_->PrepareNativeShare({4}, "original", nullptr);
  ASSERT_TRUE(second);
  EXPECT_FALSE(Exists((*first)[0].path) || Exists((*first)[1].path));
  EXPECT_TRUE(Exists((*second)[0].path));

  delegate_.reset();
  EXPECT_FALSE(Exists((*second)[0].path));
}

// Two preparations at once: the one that ends last keeps the other's files, which the
// sheet may be sending; both go with the next preparation.
TEST_F(ShareSheetDelegateTest, TwoPreparationsAtOnceEachKeepTheirFiles) {
  std::mutex mu;
  int copies = 0;
  viewmodels::testing::Gate gate("copy 1");
  f_.facade().SetShareableFileSource(
      [&](int64_t id, std::string_view) -> base::Result<facade::ShareableFile> {
        std::string name;
        {
          std::lock_guard lock(mu);
          name = "copy " + std::to_string(++copies);
        }
        const fs::path copy = fs::path(f_.folder().path()) / name;
        std::ofstream(copy) << "bytes of " << id;
        (void)gate(name);  // holds the first preparation after its copy
        return facade::ShareableFile(copy.string(), fs::file_size(copy), true);
      });
  std::thread first_thread;
  base::Result<std::vector<screens::ShareBottomSheetNativeFileData>> first =
      base::Error("not prepared");
  first_thread =
      std::thread([&] { first = delegate_->PrepareNativeShare({1}, "original", nullptr); });
  gate.WaitUntilHeld();
  const auto second = delegate_->PrepareNativeShare({1}, "original", nullptr);
  gate.Release();
  first_thread.join();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(base::testing::ReadFile((*first)[0].path), "bytes of 1");
  EXPECT_EQ(base::testing::ReadFile((*second)[0].path), "bytes of 1");

  ASSERT_TRUE(delegate_->PrepareNativeShare({4}, "original", nullptr));
  EXPECT_FALSE(Exists((*first)[0].path) || Exists((*second)[0].path));
}

TEST_F(ShareSheetDelegateTest, ACollectionShareShowsTheFacadesErrorTextUnchanged) {
  delegate_->CreateCollectionShare(
      {.selected_ids = {3, 12}, .collection_id = 999, .name = "Trip", .valid_minutes = 60});
  const ShareBottomSheetState state =
      WaitForSheet([](const auto& s) { return !s.error_message().empty(); });
  EXPECT_THAT(state.error_message(), HasSubstr("999"));
}

TEST_F(ShareSheetDelegateTest, AShareOfMediaUploadsTheFirstMissingOneAndShowsItsFailure) {
  std::vector<int64_t> uploads;
  f_.facade().SetMediumUploader([&](const base::Context&, int64_t id) -> base::Result<> {
    uploads.push_back(id);
    return base::Error("storage refused");
  });
  const int64_t a = f_.Medium("a"), b = f_.Medium("b");
  delegate_->CreateAdHocShare({.selected_ids = {a, b}, .name = "Trip", .valid_minutes = 60});
  const ShareBottomSheetState state =
      WaitForSheet([](const auto& s) { return !s.error_message().empty(); });
  EXPECT_EQ(state.error_message(),
            "failed to upload media " + std::to_string(a) + " before sharing: storage refused");
  EXPECT_THAT(uploads, ElementsAre(a));
}

TEST_F(ShareSheetDelegateTest, AFailureOnTheSharesThreadIsCaughtAndTheNextShareStillRuns) {
  std::atomic<int> calls = 0;
  f_.facade().SetMediumUploader([&](const base::Context&, int64_t) -> base::Result<> {
    ++calls;
    base::StopProgram("uploader broke");
  });
  const int64_t a = f_.Medium("a");
  delegate_->CreateAdHocShare({.selected_ids = {a}, .valid_minutes = 60});
  threads_.Wait();
  EXPECT_EQ(calls, 1);
  f_.facade().SetMediumUploader(
      [](const base::Context&, int64_t) -> base::Result<> { return base::Error("refused"); });
  delegate_->CreateAdHocShare({.selected_ids = {a}, .valid_minutes = 60});
  WaitForSheet([](const auto& s) { return s.error_message().ends_with("refused"); });
}

}  // namespace
}  // namespace brendolax::host
