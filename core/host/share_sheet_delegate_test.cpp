#include "core/host/share_sheet_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/host/testing/facade_host_fixture.h"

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
  }

  // A photo on the device that is not on the service yet; its file holds `bytes`.
  int64_t LocalPhoto(const std::string& name, const std::string& bytes) {
    const std::string path = f_.folder().Write(name + ".jpg", bytes);
    return f_.Medium(path);
  }

  ShareBottomSheetState WaitForSheet(std::function<bool(const ShareBottomSheetState&)> done) {
    threads_.Wait();
    const ShareBottomSheetState state = f_.models().share_bottom_sheet->Render();
    EXPECT_TRUE(done(state)) << state.DebugString();
    return state;
  }

  static bool Exists(const std::string& path) { return fs::exists(path); }

  testing::FacadeHostFixture f_;
  utils::TaskGroup threads_;
  std::unique_ptr<CoreShareSheetDelegate> delegate_;
};

// On the desktop the large picture of a photo on the device is its own file: the sheet gets it
// with its size, and finishing the share leaves it alone.
TEST_F(ShareSheetDelegateTest, PhotosOnTheDeviceAreHandedOverAsTheirOwnFiles) {
  EXPECT_THAT(*delegate_->PrepareNativeShare({}, "1920le", nullptr), IsEmpty());
  const int64_t a = LocalPhoto("a", "bytes of a"), c = LocalPhoto("c", "bytes of c!");
  std::vector<int64_t> progress;
  const auto first = delegate_->PrepareNativeShare({a, c}, "1920le",
                                                   [&](int64_t done) { progress.push_back(done); });
  ASSERT_TRUE(first) << first.error().Message();
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ((*first)[0].path, f_.folder().Join("a.jpg"));
  EXPECT_EQ((*first)[1].size, 11);  // "bytes of c!"
  EXPECT_THAT(progress, ElementsAre(1, 2));

  ASSERT_TRUE(delegate_->PrepareNativeShare({a}, "1920le", nullptr));
  delegate_.reset();
  EXPECT_TRUE(Exists((*first)[0].path) && Exists((*first)[1].path));
}

TEST_F(ShareSheetDelegateTest, APreparationStopsAtTheFirstMediumWithoutAFile) {
  const int64_t a = LocalPhoto("a", "bytes of a"), b = f_.Medium("/nowhere/b");
  std::vector<int64_t> progress;
  const auto prepared = delegate_->PrepareNativeShare(
      {a, b, a}, "1920le", [&](int64_t done) { progress.push_back(done); });
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().Message(), "open /nowhere/b: no such file or directory");
  EXPECT_THAT(progress, ElementsAre(1));
  EXPECT_TRUE(Exists(f_.folder().Join("a.jpg")));
}

TEST_F(ShareSheetDelegateTest, ACollectionShareShowsTheFacadesErrorTextUnchanged) {
  delegate_->CreateCollectionShare(
      {.selected_ids = {3, 12}, .collection_id = 999, .name = "Trip", .valid_minutes = 60});
  const ShareBottomSheetState state =
      WaitForSheet([](const auto& s) { return !s.error_message().empty(); });
  EXPECT_THAT(state.error_message(), HasSubstr("999"));
}

// The medium's upload is the intake's own: a medium whose file is gone reaches no service id,
// and nothing is shared.
TEST_F(ShareSheetDelegateTest, AShareOfMediaUploadsTheFirstMissingOneAndShowsItsFailure) {
  const int64_t a = f_.Medium("/nowhere/a"), b = f_.Medium("/nowhere/b");
  delegate_->CreateAdHocShare({.selected_ids = {a, b}, .name = "Trip", .valid_minutes = 60});
  const ShareBottomSheetState state =
      WaitForSheet([](const auto& s) { return !s.error_message().empty(); });
  EXPECT_EQ(
      state.error_message(),
      "creating local media remotely did not work, remoteID is still nil: " + std::to_string(a));
  for (const std::string& line : f_.fake().service().RequestLines()) {
    EXPECT_THAT(line, ::testing::Not(HasSubstr("/api/v1/share")));
  }
}

}  // namespace
}  // namespace brendolax::host
