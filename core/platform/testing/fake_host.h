// A host for the tests of the representation provider: renders and transcodes write
// small text files at their target paths and are recorded; originals open as plain
// files. What the provider never asks of a host fails as not supported.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/platform/platform.h"

namespace brendolax::platform::testing {

struct HostCall {
  std::string kind;  // "scale", "preview" or "transcode"
  std::string source;
  std::vector<ResizeSetting> settings;  // a transcode's target is settings[0].TargetPath
};

// Over Platform for the desktop's branches, over IOSPlatform or AndroidPlatform for the
// phones'.
template <class Host>
class FakeHostOf : public Host, public PlatformOriginalReader {
 public:
  explicit FakeHostOf(std::string cache_directory, std::string name = "cli")
      : cache_directory_(std::move(cache_directory)), name_(std::move(name)) {}

  // Renders write nothing; a task's run fails; the next task cannot even be created.
  bool render_empty = false;
  bool fail_runs = false;
  bool fail_creation = false;
  VideoMetaData video;  // what GetVideoMetaData answers
  int utc_offset_minutes = 0;

  std::vector<HostCall> Calls() const;
  // What a render writes for one setting: "<kind> <width>x<height> of <source>".
  static std::string Rendered(const std::string& kind, const ResizeSetting& s,
                              const std::string& source);

  base::Result<media::ReadCloserWithSizePtr> GetOriginalReader(const std::string& path) override;

  base::Result<std::string> CacheDirectory() override { return cache_directory_; }
  base::Result<std::string> Name() override { return name_; }
  std::string GetConnectionType() override { return "wifi"; }
  base::Result<int> GetCurrenUTCOffsetMinutes() override { return utc_offset_minutes; }
  base::Result<VideoMetaData> GetVideoMetaData(const std::string&) override { return video; }
  base::Result<AsyncTaskPtr> GetVideoPreview(const std::string& path,
                                             const ResizeSettingList& settings) override;
  base::Result<AsyncTaskPtr> ScaleMediaAll(const std::string& path,
                                           const ResizeSettingList& settings) override;
  base::Result<AsyncTaskPtr> TranscodeOriginalVideoH264AAC(const std::string& source,
                                                           const std::string& target, int width,
                                                           int height,
                                                           int megabits_per_second) override;

  base::Result<std::string> DataDirectory() override;
  base::Result<std::string> DeviceID() override;
  base::Result<AsyncTaskPtr> GetImageClassification(const std::string&) override;
  base::Result<std::string> GetLocale() override;
  base::Result<Dimensions> GetOriginalImageDimensions(const std::string&) override;
  base::Result<int> GetWorkerCount() override { return 1; }
  base::Result<platform::LocalMediaItem> LocalMediaItem(const std::string&) override;
  std::shared_ptr<platform::Logger> Logger() override { return nullptr; }
  base::Result<std::string> RescanFolder(const std::string&) override;
  base::Result<AsyncTaskPtr> RunOcr(const std::string&) override;
  AsyncDataTaskPtr RunOnnxModel(const std::string&, std::vector<uint8_t>,
                                const IntegerList&) override;
  base::Result<std::string> Version() override { return std::string("test"); }

 protected:
  void Record(HostCall call);
  // Records the call and gives the task that writes its targets.
  base::Result<AsyncTaskPtr> Render(HostCall call);

 private:
  std::string cache_directory_;
  std::string name_;
  mutable std::mutex mu_;
  std::vector<HostCall> calls_;
};

extern template class FakeHostOf<Platform>;
extern template class FakeHostOf<IOSPlatform>;
extern template class FakeHostOf<AndroidPlatform>;
using FakeHost = FakeHostOf<Platform>;

// An iOS host: the live photo's video is transcoded ("transcode" from the reference)
// and copied ("copy", writing "copied <reference>") by the host.
class FakeIosHost final : public FakeHostOf<IOSPlatform> {
 public:
  using FakeHostOf::FakeHostOf;

  base::Result<> CopyLivePhotoVideoToPath(const std::string& reference,
                                          const std::string& target) override;
  base::Result<AsyncTaskPtr> TranscodeLivePhotoVideoH264AAC(const std::string& reference,
                                                            const std::string& target,
                                                            int megabits_per_second) override;
  base::Result<> CopyOriginalToPath(const std::string&, const std::string&) override;
  base::Result<std::string> GetMediaAlbums() override;
  base::Result<std::unique_ptr<IOSReader>> GetOriginalIOSMediaReader(const std::string&) override;
  base::Result<std::string> LocalMediaItems(const std::string&) override;
  bool OcrAvailable() override { return false; }
};

}  // namespace brendolax::platform::testing
