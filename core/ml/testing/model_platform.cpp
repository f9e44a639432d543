/*
 * A platform for tests that can do two things: run a model through the runner it was given, and
 * name a cache folder. RunOnnxModel does not run anything itself; it returns a task that calls the
 * runner and yields the encoded rows as bytes. The other platform calls return one and the same
 * error. The runner is not owned, so it must outlive the platform and its tasks.
 */
#include "core/ml/testing/model_platform.h"

#include "core/base/format.h"
#include "core/platform/float_rows.h"

namespace brendolax::ml::testing {

namespace {

// A test that strays into an unsupported call gets this error and no invented value.
base::Error NotSupported() { return base::Error("not supported by the test platform"); }

}  // namespace

ModelPlatform::ModelPlatform(platform::OnnxRunner& runner, std::string cache_directory)
    : runner_(runner), cache_directory_(std::move(cache_directory)) {}

platform::AsyncDataTaskPtr ModelPlatform::RunOnnxModel(const std::string& model_name,
                                                       std::vector<uint8_t> input,
                                                       const platform::IntegerList& shape) {
  // Copied out now, because shape is only a reference and may be gone when the task runs.
  std::vector<int64_t> dims;
  for (int64_t i = 0; i < shape.Size(); ++i) dims.push_back(shape.Get(i));
  // The task owns its copies of the name, the input and the dimensions, but holds a bare pointer
  // to this platform, which must still exist when the task runs. It does not look at its context.
  return utils::NewDefaultAsyncDataTask(
      [this, model_name, input = std::move(input),
       dims = std::move(dims)](const base::Context&) -> base::Result<std::vector<uint8_t>> {
        auto rows = runner_.RunOnnx(model_name, input, dims);
        if (!rows) return base::Errorf("failed to run ONNX model %s: %w", model_name, rows.error());
        // The encoder returns a string while the task's result is a byte vector, so the characters
        // are copied over one for one.
        const std::string encoded = BX_TRY(platform::EncodeFloatsArray(*rows));
        return std::vector<uint8_t>(encoded.begin(), encoded.end());
      });
}

base::Result<std::string> ModelPlatform::CacheDirectory() {
  // Checked first: while cache_fails_ is set, the folder given to the constructor is withheld,
  // which lets callers meet a platform without a cache.
  if (cache_fails_) return base::Error("no cache folder");
  return cache_directory_;
}

base::Result<std::string> ModelPlatform::DataDirectory() { return NotSupported(); }
base::Result<std::string> ModelPlatform::DeviceID() { return NotSupported(); }
base::Result<int> ModelPlatform::GetCurrenUTCOffsetMinutes() { return NotSupported(); }
base::Result<platform::AsyncTaskPtr> ModelPlatform::GetImageClassification(const std::string&) {
  return NotSupported();
}
base::Result<std::string> ModelPlatform::GetLocale() { return NotSupported(); }
base::Result<platform::Dimensions> ModelPlatform::GetOriginalImageDimensions(const std::string&) {
  return NotSupported();
}
base::Result<platform::VideoMetaData> ModelPlatform::GetVideoMetaData(const std::string&) {
  return NotSupported();
}
base::Result<platform::AsyncTaskPtr> ModelPlatform::GetVideoPreview(
    const std::string&, const platform::ResizeSettingList&) {
  return NotSupported();
}
base::Result<platform::LocalMediaItem> ModelPlatform::LocalMediaItem(const std::string&) {
  return NotSupported();
}
base::Result<std::string> ModelPlatform::RescanFolder(const std::string&) { return NotSupported(); }
base::Result<platform::AsyncTaskPtr> ModelPlatform::RunOcr(const std::string&) {
  return NotSupported();
}
base::Result<platform::AsyncTaskPtr> ModelPlatform::ScaleMediaAll(
    const std::string&, const platform::ResizeSettingList&) {
  return NotSupported();
}
base::Result<platform::AsyncTaskPtr> ModelPlatform::TranscodeOriginalVideoH264AAC(
    const std::string&, const std::string&, int, int, int) {
  return NotSupported();
}

}  // namespace brendolax::ml::testing
