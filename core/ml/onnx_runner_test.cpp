/*
 * Runs small generated models through the real runtime, and gives the library loader paths it must
 * refuse. A fixture test writes a model file under the name the runner looks up, calls Run, and
 * compares the rows or the error text. Deleting the file between runs is how the tests tell a
 * cached session from a newly created one. The library test uses no fixture, so it also runs where
 * the runtime is unavailable.
 */
#include "core/ml/onnx_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/base/testing/temp_folder.h"
#include "core/ml/face_model_setup.h"
#include "core/ml/onnx_runtime.h"
#include "core/ml/testing/tiny_models.h"

namespace brendolax::ml {
namespace {

using platform::FloatRows;
using testing::TinyModels;

// A runner over a model folder of the test's; tests that need the real runtime skip
// where it does not load.
class OnnxRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test's body from running.
    if (const std::string why = TinyModels::WhyUnavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  // Writes a model of `kind` as the file of the model named `name`.
  void Put(std::string_view name, std::string_view kind, std::string_view params = "{}") {
    // The name must be one that ModelFileName knows, since value() is taken without a check; the
    // unknown name in these tests goes to Run directly.
    models_.Make(kind, std::string(ModelFileName(name).value()), params);
  }
  std::string PathOf(std::string_view name) const {
    return models_.folder() + "/" + std::string(ModelFileName(name).value());
  }

  // The vectors are parameters by value so that callers can pass braced lists; the spans made from
  // them stay valid until RunOnnx returns.
  base::Result<FloatRows> Run(std::string_view name, std::vector<uint8_t> input,
                              std::vector<int64_t> shape) {
    return runner_.RunOnnx(std::string(name), input, shape);
  }

  // Declared before runner_, whose initialiser reads models_.folder(), and therefore also
  // destroyed after it.
  TinyModels models_;
  QuorvelOnnxRunner runner_{ModelLocator({}, models_.folder())};
};

TEST_F(OnnxRunnerTest, CutsARankTwoOutputIntoRows) {
  Put("facenet", "echo");
  auto rows = Run("facenet", {1, 2, 3, 4, 5, 6}, {2, 3});
  ASSERT_TRUE(rows) << rows.error().Message();
  EXPECT_EQ(*rows, (FloatRows{{1, 2, 3}, {4, 5, 6}}));

  // No bytes match a shape of 0 by 16. The output then has no rows, and ToRows returns before it
  // asks for the tensor's data.
  auto empty = Run("facenet", {}, {0, 16});
  ASSERT_TRUE(empty) << empty.error().Message();
  EXPECT_TRUE(empty->empty());
}

TEST_F(OnnxRunnerTest, RefusesOutputsThatAreNotRankTwoFloats) {
  Put("facenet", "echo");
  Put("yolov5s", "identity");
  struct Case {
    std::string_view model;
    std::vector<int64_t> shape;
    std::string message;
  };
  // Four bytes fill each of these shapes (2*2*1, 4 and 2*2), so the input tensor is accepted and
  // the refusal comes from the check of the output. Element type 2 is kElementUint8: this model's
  // output keeps the type of its input.
  const Case cases[] = {
      {"facenet", {2, 2, 1}, "model output has rank 3, not 2"},
      {"facenet", {4}, "model output has rank 1, not 2"},
      {"yolov5s", {2, 2}, "model output has element type 2, not 32-bit float"},
  };
  for (const Case& c : cases) {
    auto rows = Run(c.model, {1, 2, 3, 4}, c.shape);
    ASSERT_FALSE(rows) << c.message;
    EXPECT_EQ(rows.error().Message(), c.message);
  }
}

TEST_F(OnnxRunnerTest, ReusesTheSessionSoTheModelFileIsReadOnce) {
  Put("yolov5s", "echo");
  ASSERT_TRUE(Run("yolov5s", {7}, {1, 1}));
  // The first run has cached the session by now, so with the file gone the second can succeed only
  // by reusing it.
  std::filesystem::remove(PathOf("yolov5s"));
  auto again = Run("yolov5s", {8}, {1, 1});
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_EQ(*again, (FloatRows{{8}}));

  // Close drops it: the next run needs the file again.
  runner_.Close();
  EXPECT_FALSE(Run("yolov5s", {8}, {1, 1}));
}

TEST_F(OnnxRunnerTest, AnInputOfTheWrongSizeFailsButCachesTheSession) {
  Put("yolov5s", "echo");
  // A shape of 2 by 2 needs four bytes and gets three. SessionFor comes before the input tensor is
  // made, so the session is already in the cache when this fails.
  auto bad = Run("yolov5s", {1, 2, 3}, {2, 2});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Message().starts_with("failed to create input tensor: "))
      << bad.error().Message();
  std::filesystem::remove(PathOf("yolov5s"));
  EXPECT_TRUE(Run("yolov5s", {1, 2, 3, 4}, {2, 2}));
}

TEST_F(OnnxRunnerTest, ModelDataAndSessionFailuresCacheNothingAndAreRetried) {
  auto missing = Run("facenet", {1}, {1, 1});
  ASSERT_FALSE(missing);
  // rfind with position 0 can match only at the start, so this compares a prefix; what follows it
  // is left open.
  EXPECT_EQ(missing.error().Message().rfind("failed to get ONNX model data: failed to read ONNX "
                                            "facenet model from " +
                                                PathOf("facenet") + ": ",
                                            0),
            0u)
      << missing.error().Message();

  base::testing::TempFolder scratch;
  // The file can now be read but is no model, which moves the failure from reading the data to
  // creating the session.
  std::filesystem::copy_file(scratch.Write("garbage", "\x01\x02not a model"), PathOf("facenet"));
  auto garbage = Run("facenet", {1}, {1, 1});
  ASSERT_FALSE(garbage);
  EXPECT_TRUE(garbage.error().Message().starts_with("failed to create session: "))
      << garbage.error().Message();

  std::filesystem::remove(PathOf("facenet"));
  Put("facenet", "echo");
  EXPECT_TRUE(Run("facenet", {1}, {1, 1}));

  auto unknown = Run("resnet", {1}, {1, 1});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Message(), "failed to get ONNX model data: unknown model");
}

TEST_F(OnnxRunnerTest, RunsFromManyThreadsAtOnce) {
  Put("facenet", "echo");
  std::vector<std::thread> threads;
  std::atomic<int> good = 0;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // The values run from 0 to 39 (t = 3, i = 9 gives 39) and none repeats, so rows that
        // belong to another thread's run would not compare equal.
        const uint8_t v = static_cast<uint8_t>(t * 10 + i);
        auto rows = Run("facenet", {v, v}, {1, 2});
        if (rows && *rows == FloatRows{{float(v), float(v)}}) ++good;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good, 40);
}

TEST_F(OnnxRunnerTest, FaceModelsAreReadyOnlyWithBothFiles) {
  const ModelLocator models({}, models_.folder());
  auto missing = CheckFaceModelsReady(models);
  ASSERT_FALSE(missing);
  // With both files absent, the error names facenet.
  EXPECT_EQ(missing.error().Message(), "model file " + PathOf("facenet") + " is missing");
  Put("facenet", "echo");
  Put("yolov5s", "echo");
  EXPECT_TRUE(CheckFaceModelsReady(models));
  EXPECT_EQ(CurrentOnnxPaths(models).yolov5, PathOf("yolov5s"));
}

TEST(OnnxLibrary, RefusesRelativePathsAndLibrariesThatAreNotTheRuntime) {
  struct Case {
    std::string path;
    std::string message_start;
  };
  // Each case gets one step further: the first stops at the check for an absolute path, the second
  // at dlopen, the third at the lookup of the entry point.
  const Case cases[] = {
      {"libonnxruntime.so.1", "library path \"libonnxruntime.so.1\" is not absolute"},
      {"/nonexistent/libonnxruntime.so.1", "failed to load /nonexistent/libonnxruntime.so.1: "},
      {"/lib/x86_64-linux-gnu/libm.so.6", "/lib/x86_64-linux-gnu/libm.so.6 has no OrtGetApiBase"},
  };
  for (const Case& c : cases) {
    // Where the system keeps no libm at this path, dlopen would fail with a different message, so
    // the case is passed over.
    if (c.path.starts_with("/lib") && access(c.path.c_str(), R_OK) != 0) continue;
    auto loaded = LoadOnnxLibrary(c.path);
    ASSERT_FALSE(loaded) << c.path;
    EXPECT_TRUE(loaded.error().Message().starts_with(c.message_start)) << loaded.error().Message();
  }
}

}  // namespace
}  // namespace brendolax::ml
