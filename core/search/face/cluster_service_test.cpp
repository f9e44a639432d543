/*
 * Runs the cluster service against a test library and reads the outcome back from its rows,
 * settings, log and progress reports. Each test stores faces whose embeddings lie close along one
 * axis, which are expected to become one person, or far apart, which stay unplaced. The fixture
 * builds the service lazily, so settings a test wants read at start must be stored before its
 * first Service() call. The tests follow the service from a first full build through extension,
 * stored parameters, rebuild and core-point migration to debug crops, cancellation and two threads
 * at once.
 */
#include "core/search/face/cluster_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/ml/testing/model_platform.h"
#include "core/search/face/cluster_params.h"
#include "core/search/face/testing/cluster_library.h"
#include "core/search/face/testing/fake_thumbnails.h"
#include "core/search/face/testing/test_images.h"

namespace brendolax::face {
namespace {

using testing::ClusterLibrary;
using testing::Near;

// Keeps the progress reports in the order they arrive. The lock covers the appends; the tests read
// `reports` without it, so they do so once the run has returned.
class Progress : public IndexObserver {
 public:
  void SetPending(const std::string& text, int64_t count) override {
    std::lock_guard lock(mu_);
    reports.emplace_back(text, count);
  }
  std::mutex mu_;
  std::vector<std::pair<std::string, int64_t>> reports;
};

class ClusterServiceTest : public ::testing::Test {
 protected:
  // Built on first use, so that a test stores settings first.
  ClusterService& Service() {
    if (!service_) {
      // The service shares the fixture's clock, which lets a test compare the stored run time with
      // clock().Now().
      service_ = std::make_unique<ClusterService>(lib_.repo(), thumbs_, host_, log_.logger(),
                                                  translations_, lib_.fixture().clock());
    }
    return *service_;
  }
  // A new service over the same library, as the next start builds it.
  ClusterService& Restart() {
    // The old service must go first: Service() builds a new one only while the pointer is null,
    // and the stored parameters are read in the constructor.
    service_.reset();
    return Service();
  }

  // `count` faces along `axis`, ids from `first`, each on a medium of its own; the face
  // at `wide` (an index) has the widest box clear of the border.
  std::vector<int64_t> Group(int64_t first, int axis, int count, int64_t cluster = 0,
                             int wide = -1) {
    std::vector<int64_t> ids;
    for (int i = 0; i < count; ++i) {
      // The second argument of Near grows by 0.01 a face, so Group(1, 0, 5) stores ids 1 to 5 with
      // 0 to 0.04: close together, yet not equal.
      db::FaceEmbedding f{.id = first + i,
                          .media_id = lib_.AddMedium(),
                          .embedding = Near(axis, 0.01f * static_cast<float>(i))};
      // The box spans 0.3 to 0.7 both ways. The default `wide` of -1 matches no index and leaves
      // every face its default box.
      if (i == wide) f.min_x = f.min_y = 0.3, f.width = f.height = 0.4;
      // A `cluster` of 0 stores the faces unclustered, as a run expects new ones.
      if (cluster) f.cluster_id = cluster;
      lib_.AddFace(f);
      ids.push_back(f.id);
    }
    return ids;
  }
  // Faces alone on axes of their own: noise.
  void Noise(int64_t first, int count) {
    for (int i = 0; i < count; ++i) {
      // Noise(21, 3) uses axes 60, 65 and 70, far from the axes 0, 4 and 8 that the groups take,
      // so these faces join no group and not each other.
      lib_.AddFace(
          {.id = first + i, .media_id = lib_.AddMedium(), .embedding = Near(60 + 5 * i, 0)});
    }
  }
  std::optional<std::string> Setting(std::string_view key) {
    return lib_.fixture().SettingRow(key);
  }
  bool Logged(std::string_view text) { return log_.Text().find(text) != std::string::npos; }

  ClusterLibrary lib_;
  testing::FakeThumbnails thumbs_;
  base::testing::TempFolder cache_;
  // Every model call fails, while runs are still expected to succeed: clustering works on the
  // embeddings already stored with the faces.
  ml::testing::FakeOnnxRunner runner_{
      [](auto&&...) -> base::Result<platform::FloatRows> { return base::Error("no model here"); }};
  ml::testing::ModelPlatform host_{runner_, cache_.path()};
  base::LogCapture log_;
  i18n::Translations translations_;
  // Declared last and so destroyed first, since the service holds references to the library, fakes
  // and translations above.
  std::unique_ptr<ClusterService> service_;
};

// Covers the full build, as the clusters table is empty. The last argument of Group makes anna[2],
// id 3, and ben[0], id 11, the widest faces, so the expected pictures are not simply the first
// face of each group.
TEST_F(ClusterServiceTest, AFirstRunBuildsPersonsFromTwoTightGroupsAndLeavesNoiseAlone) {
  const std::vector<int64_t> anna = Group(1, 0, 5, 0, 2);
  const std::vector<int64_t> ben = Group(11, 4, 5, 0, 0);
  Noise(21, 3);
  Progress progress;
  ASSERT_TRUE(Service().RunClustering({}, &progress));

  const int64_t a = lib_.ClusterOf(anna[0]), b = lib_.ClusterOf(ben[0]);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_NE(a, b);
  for (const int64_t id : anna) EXPECT_EQ(lib_.ClusterOf(id), a) << id;
  for (const int64_t id : ben) EXPECT_EQ(lib_.ClusterOf(id), b) << id;
  for (const int64_t id : {21, 22, 23}) EXPECT_EQ(lib_.ClusterOf(id), 0) << id;
  EXPECT_TRUE(lib_.IsCore(anna[0]));
  EXPECT_EQ(lib_.Count("SELECT COUNT(*) FROM clusters"), 2);

  // Named by default, pictured by the widest face clear of the border, cut at once.
  for (const auto& [cluster, face] : {std::pair(a, anna[2]), std::pair(b, ben[0])}) {
    const auto row = lib_.Cluster(cluster);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, "Unnamed");
    EXPECT_EQ(row->thumbnail_id, face);
    EXPECT_EQ(lib_.CorePointsVersion(cluster), 1);
  }
  EXPECT_EQ(thumbs_.FaceRequests().size(), 2u);
  EXPECT_EQ(thumbs_.FaceRequests()[0].second, "1920le");

  // The parameters came from the 13 faces.
  EXPECT_EQ(Service().GetClusterParams().min_density, 2);
  // 5 + 5 + 3 faces: the noise counts towards the derived parameters although it is never placed.
  EXPECT_DOUBLE_EQ(Service().GetClusterParams().threshold, DynamicThreshold(13));
  EXPECT_TRUE(Logged("using dynamic clustering parameters"));
  EXPECT_EQ(progress.reports.back(), std::pair(std::string("saving clusters..."), int64_t{1}));

  const auto last = Setting(kLastClusteredSetting);
  ASSERT_TRUE(last);
  auto parsed = base::Time::ParseRFC3339(*last);
  ASSERT_TRUE(parsed) << *last;
  // Compared in seconds because the setting is stored without a fraction.
  EXPECT_EQ(parsed->Unix(), lib_.fixture().clock().Now().Unix());
  EXPECT_EQ(last->find('.'), std::string::npos) << "whole seconds: " << *last;
}

// The minimum counts stored faces, not usable ones: nine good faces plus one of the negated model
// make ten, and the run then builds one person from the nine. A skipped run succeeds but leaves no
// run time behind.
TEST_F(ClusterServiceTest, NineFacesAreTooFewButTenCountEveryModel) {
  Group(1, 0, 9);
  ASSERT_TRUE(Service().RunClustering({}, nullptr));
  EXPECT_TRUE(Logged("not enough faces for clustering, skipping for now..."));
  EXPECT_EQ(lib_.Count("SELECT COUNT(*) FROM clusters"), 0);
  EXPECT_FALSE(Setting(kLastClusteredSetting));

  // A low-quality face is never clustered but counts towards the ten.
  lib_.AddFace({.id = 50,
                .media_id = lib_.AddMedium(),
                .embedding = std::vector<float>(kEmbeddingLength, 0.0f),
                .model = -kYoloV5Model});
  ASSERT_TRUE(Service().RunClustering({}, nullptr));
  EXPECT_EQ(lib_.Count("SELECT COUNT(*) FROM clusters"), 1);
  EXPECT_EQ(lib_.ClusterOf(50), 0);
  EXPECT_TRUE(Setting(kLastClusteredSetting));
}

// The second run takes the extension path because cluster rows exist. Face 30 is 0.6 wide and
// clear of the border, so it would win a new choice of picture; Anna keeps hers because pictures
// are chosen only for clusters the run founds.
TEST_F(ClusterServiceTest, LaterRunsExtendAndOnlyNewPersonsGetAPicture) {
  const std::vector<int64_t> anna = Group(1, 0, 5);
  Group(11, 4, 5);
  ASSERT_TRUE(Service().RunClustering({}, nullptr));
  const int64_t a = lib_.ClusterOf(anna[0]);
  const auto before = lib_.Cluster(a)->thumbnail_id;

  // A wider face of Anna, and a pair of someone new.
  lib_.AddFace({.id = 30,
                .media_id = lib_.AddMedium(),
                .embedding = Near(0, 0.02f),
                .min_x = 0.2,
                .min_y = 0.2,
                .width = 0.6,
                .height = 0.6});
  // These two bring the library to 13 faces, for which the first test expects a derived density of
  // 2, so a pair is enough to found a person.
  const std::vector<int64_t> carl = Group(40, 8, 2);
  ASSERT_TRUE(Service().RunClustering({}, nullptr));

  EXPECT_EQ(lib_.ClusterOf(30), a);
  EXPECT_EQ(lib_.Cluster(a)->thumbnail_id, before);
  const int64_t c = lib_.ClusterOf(carl[0]);
  ASSERT_GT(c, 0);
  EXPECT_EQ(lib_.ClusterOf(carl[1]), c);
  // Both faces have the same default box, and between equals the earlier one is chosen.
  EXPECT_EQ(lib_.Cluster(c)->thumbnail_id, carl[0]);
  EXPECT_EQ(lib_.Count("SELECT COUNT(*) FROM clusters"), 3);
}

TEST_F(ClusterServiceTest, StoredParametersResetTheClustersAndHoldAcrossStarts) {
  Group(1, 0, 5);
  Group(11, 4, 5);
  ASSERT_TRUE(Service().RunClustering({}, nullptr));

  ASSERT_TRUE(Service().SetClusterParams({}, 0.1234567, 3));
  EXPECT_EQ(Setting(kThresholdSetting), "0.123457");
  EXPECT_EQ(Setting(kMinDensitySetting), "3");
  // In force with all its digits; the six decimals of the setting take effect only at the next
  // start, as the restart below shows.
  EXPECT_DOUBLE_EQ(Service().GetClusterParams().threshold, 0.1234567);
  EXPECT_EQ(lib_.Count("SELECT COUNT(*) FROM clusters WHERE state = 1"), 2);
  EXPECT_EQ(lib_.Count("SELECT COUNT(*) FROM face_embeddings WHERE cluster_id != 0"), 0);

  // The reset rows remain, so the run extends over every face and founds new persons,
  // keeping the stored parameters.
  ASSERT_TRUE(Service().RunClustering({}, nullptr));
  EXPECT_EQ(lib_.Count("SELECT COUNT(*) FROM clusters WHERE state = 0"), 2);
  EXPECT_EQ(Service().GetClusterParams().min_density, 3);

  const ClusterParams restarted = Restart().GetClusterParams();
  EXPECT_EQ(restarted.min_density, 3);
  EXPECT_DOUBLE_EQ(restarted.threshold, 0.123457);
  ASSERT_TRUE(Service().RunClustering({}, nullptr));
  const std::string text = log_.Text();
  const std::string dynamic = "using dynamic clustering parameters";
  // Equal first and last positions mean that the phrase was not logged a second time.
  EXPECT_EQ(text.find(dynamic), text.rfind(dynamic)) << "only the first run derives them";
}

// Four faces are stored, below the ten a normal run asks for. The old row survives the reset with
// state 1, so the new person gets an id above 90, and face 99, alone on its axis, ends without a
// cluster.
TEST_F(ClusterServiceTest, ARebuildIgnoresTheMinimumAndStartsAfresh) {
  const std::vector<int64_t> anna = Group(1, 0, 3);
  lib_.AddCluster({.id = 90, .name = "Old"});
  lib_.AddFace(
      {.id = 99, .media_id = lib_.AddMedium(), .embedding = Near(20, 0), .cluster_id = 90});

  ASSERT_TRUE(Service().RebuildFaceClusters({}, nullptr));
  EXPECT_EQ(lib_.Cluster(90)->state, 1);
  EXPECT_EQ(lib_.ClusterOf(99), 0);
  const int64_t a = lib_.ClusterOf(anna[0]);
  EXPECT_GT(a, 90);
  EXPECT_EQ(lib_.ClusterOf(anna[2]), a);
  // Only RunClustering records the time; a rebuild leaves the setting unwritten.
  EXPECT_FALSE(Setting(kLastClusteredSetting));
}

// With a density of 3 and only faces 1 to 3 near each other, a face reaches it by counting itself:
// face 3 sees 1, 2 and 3. Face 4 sees only itself and stays non-core.
TEST_F(ClusterServiceTest, OldClustersGetTheirCorePointsBeforeTheExtension) {
  lib_.fixture().PutSettingRow(kMinDensitySetting, "3");
  lib_.fixture().PutSettingRow(kThresholdSetting, "0.5");
  // Cluster 7 predates core flags: three close faces, one of them excluded from another
  // cluster, and a fourth far away. Cluster 8 is pending too but holds no face of model 1.
  lib_.AddCluster({.id = 7, .name = "Anna", .core_points_version = 0});
  lib_.AddCluster({.id = 8, .name = "Ben", .core_points_version = 0});
  Group(1, 0, 3, 7);
  lib_.AddFace({.id = 4, .media_id = lib_.AddMedium(), .embedding = Near(30, 0), .cluster_id = 7});
  lib_.AddFace({.id = 5,
                .media_id = lib_.AddMedium(),
                .embedding = Near(40, 0),
                .model = -kYoloV5Model,
                .cluster_id = 8});
  // The exclusion names cluster 99, not 7: being excluded from any cluster is enough to bar a face
  // from becoming core.
  lib_.fixture().Exec("INSERT INTO face_cluster_exclusions(face_id, cluster_id) VALUES (2, 99)");
  // Six more make 11 stored faces; with the five above alone the run would be skipped as too
  // small.
  Noise(20, 6);

  Progress progress;
  ASSERT_TRUE(Service().RunClustering({}, &progress));
  EXPECT_TRUE(lib_.IsCore(1));
  EXPECT_FALSE(lib_.IsCore(2)) << "excluded faces are never promoted";
  EXPECT_TRUE(lib_.IsCore(3)) << "the excluded face still counts as a neighbour";
  EXPECT_FALSE(lib_.IsCore(4));
  EXPECT_EQ(lib_.CorePointsVersion(7), 1);
  // No usable face means nothing to migrate, so the cluster stays pending at version 0.
  EXPECT_EQ(lib_.CorePointsVersion(8), 0);
  EXPECT_TRUE(Logged("migrated face core points"));
  ASSERT_FALSE(progress.reports.empty());
  // The first report shows that migration comes before the extension. Its 4 matches faces 1 to 4
  // of cluster 7, without face 5 of the negated model.
  EXPECT_EQ(progress.reports.front(),
            std::pair(std::string("migrating face core points..."), int64_t{4}));
}

TEST_F(ClusterServiceTest, DebugModeWritesEachPersonsFacesAndNeedsTheCacheFolder) {
  const std::vector<int64_t> anna = Group(1, 0, 5);
  Group(11, 4, 5);
  const std::string photo = cache_.Join("photo.jpg");
  testing::Uniform(100, 100, 50, 60, 70).jpegsave(photo.c_str());
  // The crops are cut from the medium's large picture, so each medium needs a path before the run.
  for (const auto& [m, medium] : lib_.fixture().library().All())
    thumbs_.SetPath(m, "1920le", photo);
  // A leftover of an earlier run, which must be gone afterwards: the debug folder is emptied
  // before new crops are written.
  const std::string stale = cache_.Write("clusters/old/face_1.jpg", "stale");

  Service().SetDebugMode(true);
  ASSERT_TRUE(Service().RunClustering({}, nullptr));
  const int64_t a = lib_.ClusterOf(anna[0]);
  EXPECT_TRUE(
      std::filesystem::exists(cache_.Join("clusters/" + std::to_string(a) + "/face_1.jpg")));
  EXPECT_FALSE(std::filesystem::exists(stale));

  lib_.AddFace({.id = 30, .media_id = lib_.AddMedium(), .embedding = Near(0, 0.02f)});
  host_.FailCacheDirectory();
  auto failed = Service().RunClustering({}, nullptr);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(),
            "could not run clustering: could not get cache directory: no cache folder");
  // Placement is saved before the cache folder is asked for, so the error does not undo it.
  EXPECT_EQ(lib_.ClusterOf(30), a) << "placed before the debug crops failed";
}

TEST_F(ClusterServiceTest, CancellationEndsTheBuildBeforeAnythingIsSaved) {
  Group(1, 0, 12);
  auto cancelled = base::WithCancel(base::Context::Background());
  // Cancelled as DBSCAN starts.
  class CancelOnProgress : public IndexObserver {
   public:
    explicit CancelOnProgress(base::CancelFunc cancel) : cancel_(std::move(cancel)) {}
    void SetPending(const std::string&, int64_t) override { cancel_(); }

   private:
    base::CancelFunc cancel_;
  } cancel(cancelled.cancel);
  auto run = Service().RunClustering(cancelled.ctx, &cancel);
  ASSERT_FALSE(run);
  EXPECT_TRUE(run.error().Is(base::ErrCanceled()));
  // rfind with position 0 matches only at the start, so this checks the prefix that each layer
  // adds. The cancellation stays recognisable through both wrappings.
  EXPECT_EQ(run.error().Message().rfind("could not run clustering: could not build clusters: ", 0),
            0u);
  EXPECT_EQ(lib_.Count("SELECT COUNT(*) FROM clusters"), 0);
}

TEST_F(ClusterServiceTest, RunsAndParameterChangesFromTwoThreadsNeverOverlap) {
  Group(1, 0, 6);
  Group(11, 4, 6);
  // Taken before the thread starts, because the lazy construction in Service() is not
  // synchronised.
  ClusterService& service = Service();
  std::thread runs([&] {
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(service.RunClustering({}, nullptr));
  });
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(service.SetClusterParams({}, 0.5 + 0.1 * i, 2));
    // Holds even while a run is under way: once parameters have been set, runs no longer derive
    // their own, and this thread alone changes them, to 0.5, 0.6 and 0.7.
    EXPECT_GE(service.GetClusterParams().threshold, 0.5);
  }
  runs.join();
  // The last parameter change may have reset the clusters after the last run of the thread, so one
  // more run places the faces again. The rows of earlier resets remain with another state, hence
  // the filter below.
  ASSERT_TRUE(service.RunClustering({}, nullptr));
  // Whatever the interleaving, each group is one person.
  EXPECT_EQ(lib_.Count("SELECT COUNT(*) FROM clusters WHERE state = 0"), 2);
}

}  // namespace
}  // namespace brendolax::face
