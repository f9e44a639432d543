/*
 * Checks the share sheet delegate in two ways: over the facade's own files, and over a file source
 * that writes copies into the fixture's folder. The copies make the life of a prepared file
 * visible, since finishing one deletes it from disk. Share links run on the task group, so those
 * tests wait for it before they read the sheet's state. The tests of copies replace the delegate
 * that the constructor made.
 */
#include "core/host/share_sheet_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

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
  // A minus sign is kept, and zero is an id like the others.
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

  // The state is rendered once, after the tasks have ended, so done is a check on the outcome and
  // not a condition to poll for.
  ShareBottomSheetState WaitForSheet(std::function<bool(const ShareBottomSheetState&)> done) {
    threads_.Wait();
    const ShareBottomSheetState state = f_.models().share_bottom_sheet->Render();
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(done(state)) << state.DebugString();
    return state;
  }

  static bool Exists(const std::string& path) { return fs::exists(path); }
  fs::path Copy(int64_t id, std::string_view rep) const {
    return fs::path(f_.folder().path()) / ("copy-" + std::to_string(id) + "-" + std::string(rep));
  }
  // A delegate whose files are decrypted copies made for the share, as videos get them; medium
  // 2 cannot be read.
  std::unique_ptr<CoreShareSheetDelegate> OverCopies(
      CoreShareSheetDelegate::FileSource files = {}) {
    // A default FileSource is empty and tests false, which selects the built-in source.
    if (!files) {
      files = [this](int64_t id, std::string_view rep) -> base::Result<sharing::ShareableFile> {
        if (id == 2) return base::Error("medium 2 is unreadable");
        const fs::path copy = Copy(id, rep);
        std::ofstream(copy) << "bytes of " << id;
        // The last argument marks the file as a copy, so Finish() removes it; the tests of removal
        // depend on that.
        return sharing::ShareableFile(copy.string(), fs::file_size(copy), true);
      };
    }
    return std::make_unique<CoreShareSheetDelegate>(f_.facade(), f_.models(), threads_,
                                                    std::move(files));
  }

  // Members go in reverse order: the delegate finishes its files first, then the task group goes,
  // and the fixture with its folder goes last.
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

  // This finishes the first two files and the reset finishes the third, so both ways of finishing
  // have run before the originals are looked for.
  ASSERT_TRUE(delegate_->PrepareNativeShare({a}, "1920le", nullptr));
  delegate_.reset();
  EXPECT_TRUE(Exists((*first)[0].path) && Exists((*first)[1].path));
}

TEST_F(ShareSheetDelegateTest, APreparationStopsAtTheFirstMediumWithoutAFile) {
  // Only b lacks a file. The list names a again after it, so a preparation that skipped b and went
  // on would report progress 2.
  const int64_t a = LocalPhoto("a", "bytes of a"), b = f_.Medium("/nowhere/b");
  std::vector<int64_t> progress;
  const auto prepared = delegate_->PrepareNativeShare(
      {a, b, a}, "1920le", [&](int64_t done) { progress.push_back(done); });
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().Message(), "open /nowhere/b: no such file or directory");
  EXPECT_THAT(progress, ElementsAre(1));
  EXPECT_TRUE(Exists(f_.folder().Join("a.jpg")));
}

TEST_F(ShareSheetDelegateTest, AFailedPreparationStopsAtTheFailureAndRemovesItsCopies) {
  delegate_ = OverCopies();
  std::vector<int64_t> progress;
  const auto prepared = delegate_->PrepareNativeShare(
      {1, 2, 3}, "original", [&](int64_t done) { progress.push_back(done); });
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().Message(), "medium 2 is unreadable");
  EXPECT_THAT(progress, ElementsAre(1));
  // Copy 1 had been written before medium 2 failed, so its absence shows the clean-up. Medium 3
  // was not reached.
  EXPECT_FALSE(Exists(Copy(1, "original").string()));
  EXPECT_FALSE(Exists(Copy(3, "original").string()));
}

TEST_F(ShareSheetDelegateTest, CopiesStayUntilTheNextPreparationOrTheDelegateGoes) {
  delegate_ = OverCopies();
  EXPECT_THAT(*delegate_->PrepareNativeShare({}, "original", nullptr), IsEmpty());

  const auto first = delegate_->PrepareNativeShare({1, 3}, "original", nullptr);
  ASSERT_TRUE(first) << first.error().Message();
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ((*first)[1].size, 10);  // "bytes of 3"
  EXPECT_TRUE(Exists((*first)[0].path) && Exists((*first)[1].path));

  // The earlier copies are finished at the start of this call, before copy 4 is made.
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
  // Both preparations call the source from their own threads, so the counter needs a lock. The
  // source refers to these locals while delegate_ outlives them; that holds because destroying the
  // delegate finishes files but does not call the source.
  std::mutex mu;
  int copies = 0;
  viewmodels::testing::Gate gate("copy 1");
  delegate_ = OverCopies([&](int64_t id, std::string_view) -> base::Result<sharing::ShareableFile> {
    std::string name;
    {
      std::lock_guard lock(mu);
      // Named by order and not by medium, because both preparations ask for medium 1 and must get
      // separate files.
      name = "copy " + std::to_string(++copies);
    }
    const fs::path copy = fs::path(f_.folder().path()) / name;
    std::ofstream(copy) << "bytes of " << id;
    (void)gate(name);  // holds the first preparation after its copy
    return sharing::ShareableFile(copy.string(), fs::file_size(copy), true);
  });
  std::thread first_thread;
  base::Result<std::vector<screens::ShareBottomSheetNativeFileData>> first =
      base::Error("not prepared");
  first_thread =
      std::thread([&] { first = delegate_->PrepareNativeShare({1}, "original", nullptr); });
  // By now the first preparation has taken the old list and written "copy 1". Without this wait
  // the second could end before the first began, and the first would then finish its file.
  gate.WaitUntilHeld();
  // Its file is "copy 2", which the gate lets through, so this one ends while the first is still
  // held.
  const auto second = delegate_->PrepareNativeShare({1}, "original", nullptr);
  gate.Release();
  // The thread writes first, so it may be read only after the join.
  first_thread.join();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(base::testing::ReadFile((*first)[0].path), "bytes of 1");
  EXPECT_EQ(base::testing::ReadFile((*second)[0].path), "bytes of 1");

  // The list now holds "copy 2" and then "copy 1", and this one call finishes both.
  ASSERT_TRUE(delegate_->PrepareNativeShare({4}, "original", nullptr));
  EXPECT_FALSE(Exists((*first)[0].path) || Exists((*second)[0].path));
}

TEST_F(ShareSheetDelegateTest, ACollectionShareShowsTheFacadesErrorTextUnchanged) {
  // The media and the name are filled in although a collection share does not use them; the error
  // has to name the collection.
  delegate_->CreateCollectionShare(
      {.selected_ids = {3, 12}, .collection_id = 999, .name = "Trip", .valid_minutes = 60});
  const ShareBottomSheetState state =
      WaitForSheet([](const auto& s) { return !s.error_message().empty(); });
  EXPECT_THAT(state.error_message(), HasSubstr("999"));
}

// The medium's upload is the intake's own: a medium whose file is gone fails its upload, and
// nothing is shared.
TEST_F(ShareSheetDelegateTest, AShareOfMediaUploadsTheFirstMissingOneAndShowsItsFailure) {
  // Both files are missing, so an error that names a shows that the upload stops at the first
  // failure.
  const int64_t a = f_.Medium("/nowhere/a"), b = f_.Medium("/nowhere/b");
  delegate_->CreateAdHocShare({.selected_ids = {a, b}, .name = "Trip", .valid_minutes = 60});
  const ShareBottomSheetState state =
      WaitForSheet([](const auto& s) { return !s.error_message().empty(); });
  EXPECT_THAT(state.error_message(),
              ::testing::StartsWith("failed to upload media " + std::to_string(a) +
                                    " before sharing: stat /nowhere/a: "));
  // The sheet's error alone would not show that no share was made, so the requests the service
  // received are searched too.
  for (const std::string& line : f_.fake().service().RequestLines()) {
    EXPECT_THAT(line, ::testing::Not(HasSubstr("/api/v1/share")));
  }
}

}  // namespace
}  // namespace brendolax::host
