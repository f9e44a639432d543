/*
 * Checks the lookups against real files in temporary folders, since the code under test asks the
 * file system which folder holds a file. Two tests set the model folder variable and one of them
 * also changes the working folder. Both settings belong to the whole process, so they are undone
 * before the results are compared, and a failed comparison leaves nothing behind for later tests.
 */
#include "core/ml/model_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/testing/temp_folder.h"

namespace brendolax::ml {
namespace {

using base::testing::TempFolder;

TEST(ModelFileName, MapsTheTwoModelsAndRefusesOthersAsAnError) {
  EXPECT_EQ(ModelFileName("facenet").value(), "mobilefacenet_pre.onnx");
  EXPECT_EQ(ModelFileName("yolov5s").value(), "yolov5sprepost.onnx");
  auto unknown = ModelFileName("resnet");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Message(), "unknown model");
}

TEST(ModelLocator, TakesTheFirstPreferredFolderHoldingTheFileElseTheFallback) {
  TempFolder first, second, data;
  second.Write("yolov5sprepost.onnx", "model");
  // A folder of the model's name is not a model file.
  ASSERT_EQ(mkdir(first.Join("yolov5sprepost.onnx").c_str(), 0700), 0);
  // "facenet" is in neither preferred folder, and nothing was written to the fallback either: its
  // path is still returned, because the fallback is not checked.
  const ModelLocator models({first.path(), second.path()}, data.Join("models"));

  EXPECT_EQ(models.GetONNXModelPath("yolov5s").value(), second.Join("yolov5sprepost.onnx"));
  EXPECT_EQ(models.GetONNXModelPath("facenet").value(), data.Join("models/mobilefacenet_pre.onnx"));
  EXPECT_EQ(models.GetONNXModelPath("other").error().Message(), "unknown model");
}

TEST(ModelLocator, ReadsTheModelOrNamesModelPathAndCause) {
  TempFolder data;
  data.Write("models/yolov5sprepost.onnx", "bytes");
  // With no preferred folders, both reads go straight to the fallback.
  const ModelLocator models({}, data.Join("models"));

  auto data_read = models.GetONNXModelData("yolov5s");
  ASSERT_TRUE(data_read) << data_read.error().Message();
  EXPECT_EQ(std::string(data_read->begin(), data_read->end()), "bytes");

  auto missing = models.GetONNXModelData("facenet");
  ASSERT_FALSE(missing);
  const std::string prefix =
      "failed to read ONNX facenet model from " + data.Join("models/mobilefacenet_pre.onnx") + ": ";
  EXPECT_TRUE(missing.error().Message().starts_with(prefix)) << missing.error().Message();
  EXPECT_NE(missing.error().Cause(), nullptr);
}

TEST(OnnxLibPath, PrefersTheProgramFolderAndElseNamesTheFetchedOne) {
  TempFolder program, fetched;
  // Neither folder holds the library yet, so this is the unchecked path.
  EXPECT_EQ(OnnxLibPathIn(program.path(), fetched.path()), fetched.Join("libonnxruntime.so.1"));
  program.Write("libonnxruntime.so.1", "lib");
  EXPECT_EQ(OnnxLibPathIn(program.path(), fetched.path()), program.Join("libonnxruntime.so.1"));
}

// A library and models planted in the working folder are never picked up, and a relative
// model folder setting is ignored for the same reason.
TEST(OnnxLookup, NeverLooksInTheWorkingFolder) {
  TempFolder planted, data;
  // One file for each relative path a lookup could form: the bare library name, the model below
  // "models" and the bare model name.
  planted.Write("libonnxruntime.so.1", "planted");
  planted.Write("models/mobilefacenet_pre.onnx", "planted");
  planted.Write("mobilefacenet_pre.onnx", "planted");
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(planted.path().c_str()), 0);
  // After the chdir, "." is the planted folder, so honouring this setting would find the planted
  // model.
  setenv(kModelDirVariable, ".", 1);

  const std::string lib = GetOnnxLibPath();
  const std::string model =
      ModelLocator::ForDataDirectory(data.path()).GetONNXModelPath("facenet").value();

  unsetenv(kModelDirVariable);
  ASSERT_EQ(chdir(old_cwd), 0);
  EXPECT_FALSE(lib.starts_with(planted.path())) << lib;
  // A relative path would pass the check above, as it does not start with the planted folder's
  // full path.
  EXPECT_TRUE(lib.starts_with("/")) << lib;
  EXPECT_EQ(model, data.Join("models/mobilefacenet_pre.onnx"));
}

TEST(ModelLocator, ForDataDirectoryHonoursAnAbsoluteModelFolderSetting) {
  TempFolder override_folder, data;
  override_folder.Write("mobilefacenet_pre.onnx", "m");
  setenv(kModelDirVariable, override_folder.path().c_str(), 1);
  // The folder is copied into the locator here, so the lookups below still use it after the
  // variable is cleared.
  const ModelLocator models = ModelLocator::ForDataDirectory(data.path());
  unsetenv(kModelDirVariable);
  EXPECT_EQ(models.GetONNXModelPath("facenet").value(),
            override_folder.Join("mobilefacenet_pre.onnx"));
  // The folder is chosen for each model on its own: the override lacks this file, so this model
  // comes from the data directory.
  EXPECT_EQ(models.GetONNXModelPath("yolov5s").value(), data.Join("models/yolov5sprepost.onnx"));
}

}  // namespace
}  // namespace brendolax::ml
