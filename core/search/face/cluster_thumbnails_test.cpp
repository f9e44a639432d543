#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/ml/testing/model_platform.h"
#include "core/search/face/cluster_service.h"
#include "core/search/face/testing/cluster_library.h"
#include "core/search/face/testing/fake_thumbnails.h"
#include "core/search/face/thumbnail_choice.h"

namespace brendolax::face {
namespace {

using testing::ClusterLibrary;
using testing::Near;

FaceDetection Box(int64_t id, double min_x, double width, int64_t media = 1,
                  FaceRecognizerModelType model = kYoloV5Model) {
  FaceDetection f;
  f.id = id;
  f.media_id = media;
  f.model = model;
  f.rectangle = utils::Rect(min_x, 0.3, min_x + width, 0.6);
  return f;
}

TEST(ChooseThumbnailFace, TheWidestFaceClearOfTheBorderElseTheFirstEligible) {
  const FaceDetection at_border = Box(1, 0.02, 0.30);
  const FaceDetection narrow = Box(2, 0.3, 0.25);
  const FaceDetection wide = Box(3, 0.3, 0.40);
  struct Case {
    std::vector<FaceDetection> faces;
    int64_t leave_out;
    int64_t chosen;
  };
  const Case cases[] = {
      {{at_border, narrow, wide}, 0, 3},
      {{at_border, narrow}, 0, 1},
      {{narrow, Box(4, 0.3, 0.25)}, 0, 2},                   // equally wide: the earlier
      {{narrow, Box(5, 0.2, 0.76)}, 0, 2},                   // reaches 0.96: at the border
      {{Box(6, 0.3, 0.5, 1, -kYoloV5Model), narrow}, 0, 2},  // low quality
      {{Box(7, 0.3, 0.5, 9), narrow}, 9, 2},                 // on the medium left out
      {{Box(8, 0.3, 0.5, 9)}, 9, 0},
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseThumbnailFace(c.faces, c.leave_out), c.chosen) << c.chosen;
  }
}

class ThumbnailResetTest : public ::testing::Test {
 protected:
  ThumbnailResetTest() : service_(lib_.repo(), thumbs_, host_, log_.logger(), translations_) {}

  // A face of `cluster` on `media`; `width` decides which face pictures it best.
  void Face(int64_t id, int64_t media, int64_t cluster, double width = 0.2) {
    lib_.AddFace({.id = id,
                  .media_id = media,
                  .embedding = Near(static_cast<int>(id % 100), 0),
                  .min_x = 0.2,
                  .min_y = 0.2,
                  .width = width,
                  .height = width,
                  .cluster_id = cluster});
  }
  std::optional<int64_t> Picture(int64_t cluster) { return lib_.Cluster(cluster)->thumbnail_id; }
  bool Logged(std::string_view text) { return log_.Text().find(text) != std::string::npos; }

  ClusterLibrary lib_;
  testing::FakeThumbnails thumbs_;
  ml::testing::FakeOnnxRunner runner_{
      [](auto&&...) -> base::Result<platform::FloatRows> { return platform::FloatRows{}; }};
  ml::testing::ModelPlatform host_{runner_, "/nonexistent"};
  base::LogCapture log_;
  i18n::Translations translations_;
  ClusterService service_;
};

TEST_F(ThumbnailResetTest, ARemovedOrHiddenMediumGivesItsPersonsANewPicture) {
  const int64_t gone = lib_.AddMedium(), other = lib_.AddMedium(), hidden = lib_.AddMedium(true);
  // Cluster 1 shows a face on `gone` and has a better one elsewhere, beside one on a
  // hidden medium; cluster 2 has faces on `gone` only, so it keeps its picture.
  lib_.AddCluster({.id = 1, .thumbnail_id = 11});
  lib_.AddCluster({.id = 2, .thumbnail_id = 21});
  Face(11, gone, 1, 0.5);
  Face(12, other, 1, 0.3);
  Face(13, hidden, 1, 0.6);
  Face(21, gone, 2);

  service_.MediaRemoved(gone);
  service_.WaitForThumbnailResets();
  EXPECT_EQ(Picture(1), 12);
  EXPECT_EQ(Picture(2), 21);
  EXPECT_TRUE(Logged("reset thumbnail for cluster"));

  // A closed service starts nothing more.
  service_.Close();
  service_.MediaHideChanged(other, true);
  EXPECT_EQ(Picture(1), 12);
}

TEST_F(ThumbnailResetTest, CloseCancelsAResetStillRunningAndWaitsForIt) {
  const int64_t gone = lib_.AddMedium(), other = lib_.AddMedium();
  lib_.AddCluster({.id = 1, .thumbnail_id = 11});
  lib_.AddCluster({.id = 2, .thumbnail_id = 21});
  Face(11, gone, 1);
  Face(12, other, 1);
  Face(21, gone, 2);
  Face(22, other, 2);
  thumbs_.HoldFaces();

  service_.MediaRemoved(gone);
  thumbs_.WaitUntilHeld();
  service_.Close();
  // Ended by the cancellation, not by the minute the fake waits at most: the picture is
  // set, only its caching was cut short.
  EXPECT_EQ(Picture(1), 12);
  EXPECT_TRUE(Logged("failed to pre-cache thumbnail for cluster"));
  EXPECT_TRUE(Logged("context canceled")) << log_.Text();
  // The second cluster's reset, cut short by the same close, is no failure.
  EXPECT_EQ(Picture(2), 21);
  EXPECT_FALSE(Logged("level=ERROR")) << log_.Text();
}

TEST_F(ThumbnailResetTest, HidingStartsAResetWhileOtherEventsChangeNothing) {
  const int64_t shown = lib_.AddMedium(), second = lib_.AddMedium();
  lib_.AddCluster({.id = 1, .thumbnail_id = 11});
  Face(11, shown, 1);
  Face(12, second, 1);

  service_.MediaHideChanged(shown, false);
  service_.MediaLikeChanged(shown, true);
  service_.MediaStateUpdated(shown, 3);
  service_.MediaAdded(db::Medium{});
  service_.MediaHideChanged(shown, true);
  service_.WaitForThumbnailResets();
  EXPECT_EQ(Picture(1), 12);
  EXPECT_EQ(thumbs_.FaceRequests().size(), 1u) << "one reset only";
  EXPECT_EQ(service_.Identifier(), "face_cluster_service");
}

TEST_F(ThumbnailResetTest, AClusterWithoutShownFacesEndsTheResetWithAnError) {
  // Hidden already, so cluster 1 has no face on a shown medium. Clusters are reset in
  // the store's order: 1 fails, so 3 after it keeps its picture.
  const int64_t gone = lib_.AddMedium(true), other = lib_.AddMedium();
  lib_.AddCluster({.id = 1, .thumbnail_id = 11});
  lib_.AddCluster({.id = 3, .thumbnail_id = 31});
  Face(11, gone, 1);
  Face(31, gone, 3);
  Face(32, other, 3);

  service_.MediaRemoved(gone);
  service_.WaitForThumbnailResets();
  EXPECT_EQ(Picture(3), 31);
  EXPECT_TRUE(Logged("could not reset thumbnails for clusters with medium as thumbnail"));
  EXPECT_TRUE(Logged("could not reset thumbnail for cluster 1: no faces found for cluster 1"));
}

}  // namespace
}  // namespace brendolax::face
