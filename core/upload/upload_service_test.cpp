// Queuing media, filing them into their folders' albums, and the concurrency in force.
#include "core/upload/upload_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/cache/testing/cache_fixture.h"
#include "core/platform/testing/fake_host.h"

namespace brendolax::upload {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps the state updates and drops the other callbacks, so a test sees just the states that were
// told, in the order they were told.
class StateRecorder : public face::MediaObserver {
 public:
  std::string Identifier() const override { return "recorder"; }
  void MediaAdded(const db::Medium&) override {}
  void MediaHideChanged(int64_t, bool) override {}
  void MediaLikeChanged(int64_t, bool) override {}
  void MediaRemoved(int64_t) override {}
  void MediaStateUpdated(int64_t id, int64_t state) override { states.push_back({id, state}); }
  std::vector<std::pair<int64_t, int64_t>> states;
};

// Runs the service against the fixture's own repository. The API client and the sidecars are null
// because no test here sends a file or reads a sidecar.
class UploadServiceTest : public ::testing::Test {
 protected:
  db::testing::RepoFixture& library() { return cf_.library(); }
  int64_t AddMedium(int64_t state, int64_t error_count = 0) {
    return library().library().Insert(
        db::Medium{.state = state, .file_name = "a.jpg", .error_count = error_count});
  }
  platform::LocalMediaItem Item(std::string name, std::string folder) {
    // Initializers in braces run in the order written, so the path is built from `name` before the
    // next line moves the name away.
    return platform::LocalMediaItem{.LocalReference = "/photos/" + name,
                                    .Name = std::move(name),
                                    .Collection = std::move(folder)};
  }

  base::Context ctx_;
  // Declared before `host_` and `service_`, which are built from it; members are destroyed in
  // reverse order, so the service goes first.
  cache::testing::CacheFixture cf_;
  std::shared_ptr<platform::testing::FakeHost> host_ =
      std::make_shared<platform::testing::FakeHost>(cf_.dir());
  // The repository belongs to the fixture, hence the deleter that does nothing. The 8 at the end
  // is the concurrency the override test falls back to.
  UploadService service_{
      std::shared_ptr<db::Repo>(&library().repo(), [](db::Repo*) {}),
      cf_.log().logger(),
      std::make_shared<UploadClient>(),
      std::make_shared<platform::Provider>(cf_.cache(), host_, host_, cf_.log().logger()),
      nullptr,
      host_,
      nullptr,
      8};
  StateRecorder observer_;
};

TEST_F(UploadServiceTest, AnOverrideAboveZeroReplacesTheConcurrency) {
  EXPECT_EQ(service_.CurrentUploadConcurrency(), 8);
  // The order matters: 0 follows 4 to show that it drops an earlier override instead of keeping
  // it, and the closing 2 leaves one in force for the clearing below to remove.
  const std::pair<int, int> cases[] = {{4, 4}, {0, 8}, {-1, 8}, {2, 2}};
  for (const auto& [override_with, in_force] : cases) {
    service_.SetUploadConcurrencyOverride(override_with);
    EXPECT_EQ(service_.CurrentUploadConcurrency(), in_force) << override_with;
  }
  service_.ClearUploadConcurrencyOverride();
  EXPECT_EQ(service_.CurrentUploadConcurrency(), 8);
}

TEST_F(UploadServiceTest, AddUploadQueuesIgnoredMediaAndLeavesUploadedOnesAlone) {
  const int64_t ignored = AddMedium(db::kUploadStateIgnored, 2);
  const int64_t queued = AddMedium(db::kUploadStatePending, 1);
  const int64_t uploaded = AddMedium(db::kUploadStateUploaded);
  const int64_t excluded = AddMedium(-7);
  // Each call succeeds, also for the uploaded and the excluded medium: leaving a medium alone is
  // not an error.
  for (int64_t id : {ignored, queued, uploaded, excluded}) {
    ASSERT_TRUE(service_.AddUpload(ctx_, id, observer_)) << id;
  }
  EXPECT_THAT(observer_.states, ElementsAre(std::pair<int64_t, int64_t>{ignored, -5},
                                            std::pair<int64_t, int64_t>{queued, -5}));
  const auto stored = library().library().All();
  EXPECT_EQ(stored.at(ignored).state, -5);
  EXPECT_EQ(stored.at(ignored).error_count, 0);
  // The medium was queued already, so its error count stays at 1; the ignored one above went from
  // 2 to 0.
  EXPECT_EQ(stored.at(queued).error_count, 1);
  EXPECT_EQ(stored.at(uploaded).state, 1);
  EXPECT_EQ(stored.at(excluded).state, -7);

  EXPECT_EQ(service_.AddUpload(ctx_, 999, observer_).error().Message(),
            "could not find media with id: 999");
  // The failed call told the observer nothing: still the two states from the loop.
  EXPECT_EQ(observer_.states.size(), 2u);
}

TEST_F(UploadServiceTest, MediaOfTheSameFolderShareOneAlbumWhoseCoverIsTheFirst) {
  const int64_t first = AddMedium(-5), second = AddMedium(-5), other = AddMedium(-5);
  // One item for each reason to be left out: two excluded folders, whose capitals must not matter
  // ("DCIM" against "dcim"), a burst known by its file name, and no folder at all.
  for (const auto& item : {Item("a.jpg", "DCIM"), Item("b.jpg", "Camera"),
                           Item("IMG_1234_BURST001.JPG", "Holiday"), Item("c.jpg", "")}) {
    ASSERT_TRUE(service_.CreateCollectionForMedia(ctx_, item, other)) << item.Name;
  }
  EXPECT_EQ(library().Count("SELECT COUNT(*) FROM collection"), 0);

  // The first call creates the album, the second finds it in spite of the lower-case name, and the
  // third files a medium that is already in it. That makes one album with two members, and the
  // cover stays with the first medium.
  ASSERT_TRUE(service_.CreateCollectionForMedia(ctx_, Item("d.jpg", "Holiday"), first));
  ASSERT_TRUE(service_.CreateCollectionForMedia(ctx_, Item("e.jpg", "holiday"), second));
  ASSERT_TRUE(service_.CreateCollectionForMedia(ctx_, Item("e.jpg", "Holiday"), second));
  const auto albums = library().repo().FindCollectionByName(ctx_, "Holiday");
  ASSERT_TRUE(albums);
  ASSERT_EQ(albums->size(), 1u);
  EXPECT_EQ(albums->front().cover_media_id, first);
  EXPECT_EQ(library().Count("SELECT COUNT(*) FROM collection_media"), 2);
}

}  // namespace
}  // namespace brendolax::upload
