// A host for the tests of the face code: model runs go to the runner it is given, the
// way the desktop host hands them over (rows encoded as a NestedFloatArray, failures
// wrapped as "failed to run ONNX model %s: %w"), and the cache folder is the test's.
// Everything else fails as not supported.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/platform/platform.h"

namespace brendolax::ml::testing {

// A runner answering from a function, for tests that set the model's rows themselves.
class FakeOnnxRunner final : public platform::OnnxRunner {
 public:
  using Answer = std::function<base::Result<platform::FloatRows>(
      const std::string& model, std::span<const uint8_t> input, std::span<const int64_t> shape)>;
  explicit FakeOnnxRunner(Answer answer) : answer_(std::move(answer)) {}

  base::Result<platform::FloatRows> RunOnnx(const std::string& model_name,
                                            std::span<const uint8_t> input,
                                            std::span<const int64_t> shape) override {
    return answer_(model_name, input, shape);
  }

 private:
  Answer answer_;
};

class ModelPlatform final : public platform::Platform {
 public:
  ModelPlatform(platform::OnnxRunner& runner, std::string cache_directory);

  // A cache folder that cannot be had, for the failure paths.
  void FailCacheDirectory() { cache_fails_ = true; }

  platform::AsyncDataTaskPtr RunOnnxModel(const std::string& model_name, std::vector<uint8_t> input,
                                          const platform::IntegerList& shape) override;
  base::Result<std::string> CacheDirectory() override;

  base::Result<std::string> DataDirectory() override;
  base::Result<std::string> DeviceID() override;
  std::string GetConnectionType() override { return "offline"; }
  base::Result<int> GetCurrenUTCOffsetMinutes() override;
  base::Result<platform::AsyncTaskPtr> GetImageClassification(const std::string&) override;
  base::Result<std::string> GetLocale() override;
  base::Result<platform::Dimensions> GetOriginalImageDimensions(const std::string&) override;
  base::Result<platform::VideoMetaData> GetVideoMetaData(const std::string&) override;
  base::Result<platform::AsyncTaskPtr> GetVideoPreview(const std::string&,
                                                       const platform::ResizeSettingList&) override;
  base::Result<int> GetWorkerCount() override { return 2; }
  base::Result<platform::LocalMediaItem> LocalMediaItem(const std::string&) override;
  std::shared_ptr<platform::Logger> Logger() override { return nullptr; }
  base::Result<std::string> Name() override { return std::string("cli"); }
  base::Result<std::string> RescanFolder(const std::string&) override;
  base::Result<platform::AsyncTaskPtr> RunOcr(const std::string&) override;
  base::Result<platform::AsyncTaskPtr> ScaleMediaAll(const std::string&,
                                                     const platform::ResizeSettingList&) override;
  base::Result<platform::AsyncTaskPtr> TranscodeOriginalVideoH264AAC(const std::string&,
                                                                     const std::string&, int, int,
                                                                     int) override;
  base::Result<std::string> Version() override { return std::string("test"); }

 private:
  platform::OnnxRunner& runner_;
  std::string cache_directory_;
  bool cache_fails_ = false;
};

}  // namespace brendolax::ml::testing
