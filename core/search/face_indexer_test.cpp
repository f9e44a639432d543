/*
 * Tests the face indexer from choosing an image to the stored rows. The fixture joins a real repo
 * and the real embedder to a fake recognizer, fake thumbnails, originals in memory and a fake
 * model runner, so each test can set what one step gives and read the rows back. The original and
 * the large representation differ in size, and the sizes the recognizer notes tell which one was
 * used. The final test swaps the fakes for tiny models on the real runtime and goes through the
 * index service.
 */
#include "core/search/face_indexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/ml/onnx_runner.h"
#include "core/ml/testing/model_platform.h"
#include "core/ml/testing/tiny_models.h"
#include "core/search/face/testing/fake_thumbnails.h"
#include "core/search/face/testing/test_images.h"
#include "core/search/face/yolov5_face_recognizer.h"
#include "core/search/index_service.h"
#include "core/search/testing/memory_original.h"
#include "core/search/testing/search_library.h"

namespace brendolax::search {
namespace {

using face::RawFaceDetection;
using platform::FloatRows;

// The indexer's own kPhoto is local to its source file, so the value is repeated here and has to
// stay equal to it.
constexpr int64_t kPhoto = 0, kVideo = 1, kLivePhoto = 2;

// A face whose box starts at x; a good face has level eyes for the crop.
RawFaceDetection Face(double x, bool low_quality = false) {
  RawFaceDetection f;
  // Width 0.2 and height 0.3 are what the first test reads back from the rows.
  f.rectangle = utils::Rect(x, 0.2, x + 0.2, 0.5);
  f.landmarks.eye_left = {x + 0.05, 0.3};
  f.landmarks.eye_right = {x + 0.15, 0.3};
  f.low_quality = low_quality;
  return f;
}

// Answers with the faces it is given and notes the size of every image it sees.
class FakeRecognizer : public face::FaceRecognizer {
 public:
  bool IsDebugModeSet() const override { return debug; }
  face::FaceRecognizerModelType Model() const override { return face::kYoloV5Model; }
  base::Result<std::vector<RawFaceDetection>> RecognizeFace(
      const base::Context&, const vips::VImage& image) const override {
    std::lock_guard lock(mu_);
    sizes.emplace_back(image.width(), image.height());
    return faces;
  }
  int ScaledImageSize() const override { return 640; }

  bool debug = false;
  base::Result<std::vector<RawFaceDetection>> faces;
  // RecognizeFace is const by its interface, so the notes it takes are mutable, and the lock
  // guards them.
  mutable std::mutex mu_;
  mutable std::vector<std::pair<int, int>> sizes;
};

std::string Jpeg(int width, int height) {
  void* buffer = nullptr;
  size_t size = 0;
  face::testing::Uniform(width, height, 90, 120, 150).write_to_buffer(".jpg", &buffer, &size);
  std::string bytes(static_cast<const char*>(buffer), size);
  // libvips allocates the buffer through GLib, so the bytes are copied into the string first and
  // the buffer is then freed with g_free, not free or delete.
  g_free(buffer);
  return bytes;
}

class FaceIndexerTest : public ::testing::Test {
 protected:
  FaceIndexerTest() {
    // The "1920le" file is smaller than the original, so the sizes tell them apart.
    large_ = tmp_.Join("000123.jpg");
    face::testing::Uniform(60, 40, 10, 20, 30).jpegsave(large_.c_str());
    // Two usable faces around a low-quality one: the source of "2/3" in the log and of three
    // stored rows.
    recognizer_.faces = std::vector<RawFaceDetection>{Face(0.1), Face(0.4, true), Face(0.6)};
  }

  // A medium with a local original of its own unless `local` names one (or none).
  db::Medium Medium(int64_t type = kPhoto, std::optional<std::string> local = "") {
    if (local && local->empty()) {
      // The counter gives /photos/1.jpg, /photos/2.jpg and so on, so a test that changes one
      // medium's original leaves the others alone.
      local = "/photos/" + std::to_string(++originals_made_) + ".jpg";
      originals_.files[*local] = original_;
    }
    db::Medium m =
        lib_.AddMedium({.local_reference = std::move(local), .type = type, .file_name = "a.jpg"});
    thumbs_.SetPath(m.id, "1920le", large_);
    thumbs_.SetPath(m.id, "orig", large_);
    return m;
  }
  base::Result<std::vector<SearchLabel>> Index(const db::Medium& m) {
    return indexer_.IndexMediaItem({}, m, translations_);
  }
  std::vector<db::FaceEmbedding> Stored() { return lib_.repo().GetAllFaceEmbeddings({}).value(); }
  bool Logged(std::string_view text) { return log_.Text().find(text) != std::string::npos; }

  testing::SearchLibrary lib_;
  base::testing::TempFolder tmp_;
  std::string large_;
  testing::MemoryOriginals originals_;
  const std::string original_ = Jpeg(120, 80);
  int originals_made_ = 0;
  face::testing::FakeThumbnails thumbs_;
  int runs_ = 0;
  // The values 1, 2, 3 and onwards are far from unit length, so a stored vector of length 1 shows
  // that it was scaled on the way.
  std::function<base::Result<FloatRows>()> answer_ = [] {
    std::vector<float> row(face::kEmbeddingLength);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<float>(i + 1);
    return FloatRows{row};
  };
  // Looks up answer_ at each run, so a test can replace the answer long after the host and the
  // embedder were built.
  ml::testing::FakeOnnxRunner runner_{[this](auto&&...) {
    ++runs_;
    return answer_();
  }};
  ml::testing::ModelPlatform host_{runner_, tmp_.Join("cache")};
  base::LogCapture log_;
  FakeRecognizer recognizer_;
  face::FaceEmbedder embedder_{host_, log_.logger(), false};
  i18n::Translations translations_;
  // Declared last, so it is built after everything it refers to and destroyed first. Its
  // destructor joins the drawing tasks while the thumbnails and the host they use are still alive.
  FaceIndexer indexer_{lib_.repo(), thumbs_,    host_,        recognizer_,
                       embedder_,   originals_, log_.logger()};
};

TEST_F(FaceIndexerTest, StoresEveryFaceOfTheOriginalUsableOnesWithTheirVectors) {
  auto labels = Index(Medium());
  ASSERT_TRUE(labels) << labels.error().Message();
  EXPECT_TRUE(labels->empty());
  EXPECT_EQ(recognizer_.sizes, (std::vector<std::pair<int, int>>{{120, 80}}));
  EXPECT_TRUE(originals_.released);
  EXPECT_TRUE(Logged("Using local reference"));
  EXPECT_TRUE(Logged("Found 2/3 faces in a.jpg"));
  EXPECT_EQ(originals_.read, static_cast<int64_t>(original_.size()));
  // One model run for each usable face; the low-quality one never reaches the embedder.
  EXPECT_EQ(runs_, 2);

  std::vector<db::FaceEmbedding> faces = Stored();
  ASSERT_EQ(faces.size(), 3u);
  // Sorting by the left edge makes the checks independent of the order the repo returns. The faces
  // start at 0.1, 0.4 and 0.6, so the low-quality one is faces[1].
  std::ranges::sort(faces, {}, &db::FaceEmbedding::min_x);
  for (const db::FaceEmbedding& f : faces) {
    EXPECT_EQ(f.representation, "orig");
    EXPECT_DOUBLE_EQ(f.width, 0.2);
    EXPECT_DOUBLE_EQ(f.height, 0.3);
  }
  EXPECT_DOUBLE_EQ(faces[0].min_x, 0.1);
  EXPECT_DOUBLE_EQ(faces[0].min_y, 0.2);
  for (const db::FaceEmbedding* good : {&faces[0], &faces[2]}) {
    EXPECT_EQ(good->model, 1);
    double length = 0;
    for (const float x : good->embedding) length += double{x} * x;
    EXPECT_NEAR(std::sqrt(length), 1.0, 1e-6);
  }
  EXPECT_EQ(faces[1].model, -1);
  EXPECT_EQ(faces[1].embedding, std::vector<float>(face::kEmbeddingLength, 0.0f));
}

TEST_F(FaceIndexerTest, OtherwiseTheLargeRepresentationIsUsed) {
  originals_.files["/photos/junk.jpg"] = "not an image";
  struct Case {
    int64_t type;
    std::optional<std::string> local;
    const char* warning;  // nullptr for none
  };
  // The first two photos have an original that cannot be opened or decoded, and the third has
  // none. The video and the live photo have a good one, which must be ignored because of their
  // type.
  const Case cases[] = {
      {kPhoto, "/photos/missing.jpg", "Failed to get original reader"},
      {kPhoto, "/photos/junk.jpg", "Error decoding original image"},
      {kPhoto, std::nullopt, nullptr},
      {kVideo, "", nullptr},
      {kLivePhoto, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local.value_or("none") + " of type " + std::to_string(c.type));
    // Clears the rows of the case before, so that the check of the representation sees only this
    // one's.
    lib_.fixture().Exec("DELETE FROM face_embeddings");
    recognizer_.sizes.clear();
    ASSERT_TRUE(Index(Medium(c.type, c.local)));
    EXPECT_EQ(recognizer_.sizes, (std::vector<std::pair<int, int>>{{60, 40}}));
    for (const db::FaceEmbedding& f : Stored()) EXPECT_EQ(f.representation, "1920le");
    EXPECT_TRUE(Logged("Using medium representation"));
    if (c.warning) {
      EXPECT_TRUE(Logged(c.warning));  // each case's own
    }
  }
}

TEST_F(FaceIndexerTest, AnOriginalIsTurnedUprightAsItsOrientationSays) {
  void* buffer = nullptr;
  size_t size = 0;
  vips::VImage turned = face::testing::Uniform(120, 80, 90, 120, 150).copy();
  // Orientation 6 asks for a quarter turn, so an image stored as 120 × 80 has to reach the
  // recognizer as 80 × 120.
  turned.set("orientation", 6);
  turned.write_to_buffer(".jpg", &buffer, &size);
  const db::Medium m = Medium();
  // Replaces the plain original that Medium() has just put under this path, so it must come after
  // that call.
  originals_.files[*m.local_reference].assign(static_cast<const char*>(buffer), size);
  g_free(buffer);
  ASSERT_TRUE(Index(m));
  EXPECT_EQ(recognizer_.sizes, (std::vector<std::pair<int, int>>{{80, 120}}));
}

TEST_F(FaceIndexerTest, AMediumIndexedAgainKeepsOneCopyOfEachFace) {
  const db::Medium m = Medium();
  ASSERT_TRUE(Index(m));
  const std::vector<db::FaceEmbedding> first = Stored();
  ASSERT_EQ(first.size(), 3u);
  ASSERT_TRUE(Index(m));
  const std::vector<db::FaceEmbedding> again = Stored();
  ASSERT_EQ(again.size(), 3u);
  // The ids must stay as well as the count, since an id is how code such as ChooseThumbnailFace
  // names a face.
  for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].id, first[i].id);

  // Found no more: the medium's faces go.
  recognizer_.faces = std::vector<RawFaceDetection>{};
  ASSERT_TRUE(Index(m));
  EXPECT_TRUE(Stored().empty());
}

TEST_F(FaceIndexerTest, AMediumDeletedWhileItsFacesAreFoundGetsNone) {
  db::Medium gone = Medium();
  // An id without a row plays the deleted medium. Its local reference still works, so the faces
  // are found and embedded, and the failure comes only when they are to be stored.
  gone.id = 999;
  thumbs_.SetPath(gone.id, "orig", large_);
  const auto failed = Index(gone);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(),
            "could not insert face recognition: medium 999 no longer exists");
  EXPECT_TRUE(Stored().empty());
}

TEST_F(FaceIndexerTest, NoFacesOrOnlyLowQualityOnes) {
  recognizer_.faces = std::vector<RawFaceDetection>{};
  ASSERT_TRUE(Index(Medium()));
  EXPECT_TRUE(Stored().empty());

  recognizer_.faces = std::vector<RawFaceDetection>{Face(0.1, true), Face(0.5, true)};
  ASSERT_TRUE(Index(Medium()));
  // With no usable face there is nothing to embed, yet the faces are stored below with the negated
  // model.
  EXPECT_EQ(runs_, 0);
  const std::vector<db::FaceEmbedding> faces = Stored();
  ASSERT_EQ(faces.size(), 2u);
  for (const db::FaceEmbedding& f : faces) EXPECT_EQ(f.model, -1);
}

TEST_F(FaceIndexerTest, AFailingStepFailsTheMediumAndStoresNothing) {
  const std::string junk = tmp_.Write("junk.jpg", "not an image");
  const std::string drawing = tmp_.Write(
      "drawing.jpg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"/>)");
  // Kept for the last case: the one before it replaces the faces with an error, and the embedder
  // is reached only when they are put back. The cases share the fixture, so their order matters.
  const auto good_faces = recognizer_.faces;
  struct Case {
    // Runs just before the indexing and may point the medium's path elsewhere or replace the
    // medium itself, as the first case does with a video that has no path set.
    std::function<void(db::Medium& m)> arrange;
    std::string message;  // the start of the error's text
  };
  const Case cases[] = {
      {[&](db::Medium& m) { m = lib_.AddMedium({.type = kVideo}); }, "could not get image path"},
      {[&](db::Medium& m) { thumbs_.SetPath(m.id, "1920le", tmp_.Join("gone.jpg")); },
       "could not open image: "},
      {[&](db::Medium& m) { thumbs_.SetPath(m.id, "1920le", junk); }, "could not decode image: "},
      // Only the resizer's decoder reads them: an SVG never reaches libvips's SVG loader.
      {[&](db::Medium& m) { thumbs_.SetPath(m.id, "1920le", drawing); },
       "could not decode image: "},
      {[&](db::Medium&) { recognizer_.faces = base::Error("boom"); },
       "could not recognize face: boom"},
      {[&](db::Medium&) {
         recognizer_.faces = good_faces;
         answer_ = [] { return base::Error("boom"); };
       },
       "could not generate face embeddings: failed to start embedding task via ONNX for face 0: "
       "failed to run ONNX model facenet: boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A video never tries its original, so the path that each case sets is the one that gets read.
    db::Medium m = Medium(kVideo);
    c.arrange(m);
    auto failed = Index(m);
    ASSERT_FALSE(failed);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves open the rest of the text, such as the cause of a failed open.
    EXPECT_EQ(failed.error().Message().rfind(c.message, 0), 0u) << failed.error().Message();
    EXPECT_TRUE(Stored().empty());
  }
}

TEST_F(FaceIndexerTest, DebugModeDrawsTheFacesInTheBackgroundUntilClosed) {
  recognizer_.debug = true;
  ASSERT_TRUE(Index(Medium(kVideo)));
  // The drawing is made by a background task, so the file may not exist yet when Index returns.
  indexer_.WaitForDebugImages();
  const std::string drawn = tmp_.Join("cache/face/000123.jpg");
  EXPECT_TRUE(std::filesystem::exists(drawn));
  EXPECT_EQ(Stored().size(), 3u);

  // After Close the indexing is the same, without a drawing.
  std::filesystem::remove(drawn);
  indexer_.Close();
  ASSERT_TRUE(Index(Medium(kVideo)));
  indexer_.WaitForDebugImages();
  EXPECT_FALSE(std::filesystem::exists(drawn));
  // Each call of Medium() adds a new medium, so the second indexing adds its 3 faces to the first
  // 3: Close stops the drawings, not the storing.
  EXPECT_EQ(Stored().size(), 6u);
}

// The detector and the embedder over tiny models on the real runtime, in a pass of the
// index service: the face is stored and the medium counts as handled.
TEST(FaceIndexerWithModels, APassStoresTheFaceAndMarksTheMediumHandled) {
  if (const auto why = ml::testing::TinyModels::WhyUnavailable(); !why.empty()) GTEST_SKIP() << why;
  ml::testing::TinyModels models;
  // The same row as the detector's own test uses: one good face in the middle of a photo twice as
  // wide as high.
  models.Make("constant", "yolov5sprepost.onnx",
              R"({"shape": [640, 640, 3], "rows": [[320, 160, 80, 100, 0.9, 300, 143, 340, 143,)"
              R"( 320, 160, 304, 185, 336, 185, 0]]})");
  models.Make("embed", "mobilefacenet_pre.onnx", R"({"length": 128})");
  ml::QuorvelOnnxRunner runner(ml::ModelLocator({}, models.folder()));
  ml::testing::ModelPlatform host(runner, models.folder());
  base::LogCapture log;
  const face::Yolov5FaceRecognizer recognizer(host, log.logger(), false);
  const face::FaceEmbedder embedder(host, log.logger(), false);

  testing::SearchLibrary lib;
  // A video without a local file, so the indexer reads the large representation set below.
  const db::Medium m = lib.AddMedium({.type = kVideo, .file_name = "clip.mp4"});
  const std::string large = models.folder() + "/large.png";
  // PNG is lossless, so the squares of 2 pixels stay as sharp as they were made when the
  // detector's rules see them.
  face::testing::Checkerboard(1000, 500, 2).pngsave(large.c_str());
  face::testing::FakeThumbnails thumbs;
  thumbs.SetPath(m.id, "1920le", large);
  testing::MemoryOriginals originals;
  auto indexer = std::make_shared<FaceIndexer>(lib.repo(), thumbs, host, recognizer, embedder,
                                               originals, log.logger());
  i18n::Translations translations;
  IndexService service(lib.repo(), log.logger(), translations, {indexer}, 2);

  ASSERT_TRUE(service.IndexMediaItems({}, nullptr));
  const std::vector<db::FaceEmbedding> faces = lib.repo().GetAllFaceEmbeddings({}).value();
  ASSERT_EQ(faces.size(), 1u) << log.Text();
  EXPECT_EQ(faces[0].model, 1);
  EXPECT_EQ(faces[0].representation, "1920le");
  // Centre 320 less half of width 80 is 280, and 280 / 640 = 0.4375, so the box passed through the
  // detector and the store unchanged.
  EXPECT_DOUBLE_EQ(faces[0].min_x, 0.4375);
  // The indexer returns no labels, so the medium leaves this list only through the placeholder
  // that the service links after a success.
  EXPECT_TRUE(service.GetNotIndexedMediaItems({}, kLabelTypeFaces).value().empty());
}

}  // namespace
}  // namespace brendolax::search
