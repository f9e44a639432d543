// The timing decorators of the host: the same interface, each operation run through the
// timing wrappers, so that every host call leaves a DEBUG line at its start and one at
// its end (WARN when slow, ERROR on failure), named "Platform." plus the operation, or
// "IOSPlatform." / "AndroidPlatform." for the mobile extensions' own operations.
// Arguments, results and errors pass unchanged; operations that return a task are timed
// only while the task is made.
//
// The decorators keep no mutable state and may be called from any number of threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/platform/platform.h"

namespace brendolax::platform {

// The decorator over a host of interface `Host`: Platform or one of its extensions.
template <class Host>
class MeasuringHost : public Host {
 public:
  // `clock` measures the calls; it must outlive the decorator.
  MeasuringHost(std::shared_ptr<Host> delegate, base::Logger logger,
                base::Clock& clock = base::SystemClock());

  base::Result<std::string> CacheDirectory() override;
  base::Result<std::string> DataDirectory() override;
  base::Result<std::string> DeviceID() override;
  // Not timed.
  std::string GetConnectionType() override { return delegate_->GetConnectionType(); }
  base::Result<int> GetCurrenUTCOffsetMinutes() override;
  base::Result<AsyncTaskPtr> GetImageClassification(const std::string& path) override;
  base::Result<std::string> GetLocale() override;
  base::Result<Dimensions> GetOriginalImageDimensions(const std::string& path) override;
  base::Result<VideoMetaData> GetVideoMetaData(const std::string& path) override;
  base::Result<AsyncTaskPtr> GetVideoPreview(const std::string& path,
                                             const ResizeSettingList& settings) override;
  base::Result<int> GetWorkerCount() override;
  base::Result<platform::LocalMediaItem> LocalMediaItem(const std::string& reference) override;
  // Not timed.
  std::shared_ptr<platform::Logger> Logger() override { return delegate_->Logger(); }
  base::Result<std::string> Name() override;
  base::Result<std::string> RescanFolder(const std::string& folder) override;
  base::Result<AsyncTaskPtr> RunOcr(const std::string& path) override;
  // Only a DEBUG line "called Platform.RunOnnxModel" with the model's name; not timed.
  AsyncDataTaskPtr RunOnnxModel(const std::string& model_name, std::vector<uint8_t> input,
                                const IntegerList& shape) override;
  base::Result<AsyncTaskPtr> ScaleMediaAll(const std::string& path,
                                           const ResizeSettingList& settings) override;
  base::Result<AsyncTaskPtr> TranscodeOriginalVideoH264AAC(const std::string& source,
                                                           const std::string& target, int width,
                                                           int height,
                                                           int megabits_per_second) override;
  base::Result<std::string> Version() override;

  // The wrapped host itself; nothing is called or logged.
  std::shared_ptr<Platform> Delegate() const { return delegate_; }

 protected:
  // Runs `op` through the timing wrapper for values under `name`.
  template <class Op>
  auto Timed(std::string_view name, Op&& op);
  // The same for operations that return only an error.
  template <class Op>
  base::Result<> TimedE(std::string_view name, Op&& op);

  const std::shared_ptr<Host> delegate_;

 private:
  const base::Logger logger_;
  base::Clock& clock_;
};

extern template class MeasuringHost<Platform>;
extern template class MeasuringHost<IOSPlatform>;
extern template class MeasuringHost<AndroidPlatform>;

using MeasuringPlatform = MeasuringHost<Platform>;

class MeasuringIOSPlatform final : public MeasuringHost<IOSPlatform> {
 public:
  using MeasuringHost::MeasuringHost;

  base::Result<> CopyLivePhotoVideoToPath(const std::string& reference,
                                          const std::string& target) override;
  base::Result<> CopyOriginalToPath(const std::string& reference,
                                    const std::string& target) override;
  base::Result<std::string> GetMediaAlbums() override;
  base::Result<std::unique_ptr<IOSReader>> GetOriginalIOSMediaReader(
      const std::string& reference) override;
  base::Result<std::string> LocalMediaItems(const std::string& cursor) override;
  // Not timed.
  bool OcrAvailable() override { return delegate_->OcrAvailable(); }
  base::Result<AsyncTaskPtr> TranscodeLivePhotoVideoH264AAC(const std::string& reference,
                                                            const std::string& target,
                                                            int megabits_per_second) override;
};

class MeasuringAndroidPlatform final : public MeasuringHost<AndroidPlatform> {
 public:
  using MeasuringHost::MeasuringHost;

  base::Result<AsyncTaskPtr> FetchTranslationModel(const std::string& language,
                                                   bool wifi_only) override;
  base::Result<std::string> GetImageEmbedding(const std::string& path) override;
  base::Result<std::string> GetMediaBuckets() override;
  base::Result<std::string> GetMediaPermission() override;
  base::Result<std::unique_ptr<FileDescriptor>> GetOriginalFileDescriptor(
      const std::string& reference) override;
  base::Result<std::string> GetTextEmbedding(const std::string& text) override;
  base::Result<std::string> LocalMediaItems(const std::string& cursor) override;
  base::Result<AsyncTaskPtr> TranslateFromEnglish(const std::string& text,
                                                  const std::string& language) override;
  base::Result<AsyncTaskPtr> TranslateToEnglish(const std::string& text,
                                                const std::string& language) override;
};

// The decorator for `host`: the iOS one when the host implements IOSPlatform (also when
// it implements both extensions), else the Android one when it implements
// AndroidPlatform, else a plain MeasuringPlatform.
std::shared_ptr<Platform> NewMeasuringPlatform(std::shared_ptr<Platform> host, base::Logger logger,
                                               base::Clock& clock = base::SystemClock());

}  // namespace brendolax::platform
