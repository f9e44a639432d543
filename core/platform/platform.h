// The host interface: everything the core asks of the machine it runs on. The desktop
// host implements it; phone hosts implement the mobile extensions outside this system,
// and the core only calls them. Every host is wrapped in a timing decorator and called
// from many threads at once, so an implementation must allow concurrent calls.
//
// Larger structures cross as Protocol Buffers bytes held in a std::string (pages of
// media items, album names); model outputs cross as an encoded NestedFloatArray.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/platform/host_interfaces.h"
#include "core/platform/records.h"
#include "core/platform/resize_setting.h"
#include "core/platform/video_metadata.h"

namespace brendolax::platform {

class Platform {
 public:
  virtual ~Platform() = default;

  // A folder for caches and working files.
  virtual base::Result<std::string> CacheDirectory() = 0;
  // The folder of the library database and the upload working folders.
  virtual base::Result<std::string> DataDirectory() = 0;
  virtual base::Result<std::string> DeviceID() = 0;
  // "wifi", "cellular" or "offline".
  virtual std::string GetConnectionType() = 0;
  virtual base::Result<int> GetCurrenUTCOffsetMinutes() = 0;
  virtual base::Result<AsyncTaskPtr> GetImageClassification(const std::string& path) = 0;
  virtual base::Result<std::string> GetLocale() = 0;
  virtual base::Result<Dimensions> GetOriginalImageDimensions(const std::string& path) = 0;
  virtual base::Result<VideoMetaData> GetVideoMetaData(const std::string& path) = 0;
  // A task that writes one still frame per setting to its target path, at its size.
  virtual base::Result<AsyncTaskPtr> GetVideoPreview(const std::string& path,
                                                     const ResizeSettingList& settings) = 0;
  // How many media to work on at once.
  virtual base::Result<int> GetWorkerCount() = 0;
  virtual base::Result<platform::LocalMediaItem> LocalMediaItem(const std::string& reference) = 0;
  virtual std::shared_ptr<platform::Logger> Logger() = 0;
  // "cli", "desktop", "android" or "iOS".
  virtual base::Result<std::string> Name() = 0;
  // One page of the folder's media as an encoded LocalMediaItems message.
  virtual base::Result<std::string> RescanFolder(const std::string& folder) = 0;
  virtual base::Result<AsyncTaskPtr> RunOcr(const std::string& path) = 0;
  // A task whose result is the model's output as an encoded NestedFloatArray.
  virtual AsyncDataTaskPtr RunOnnxModel(const std::string& model_name, std::vector<uint8_t> input,
                                        const IntegerList& shape) = 0;
  // A task that writes the image at every requested size.
  virtual base::Result<AsyncTaskPtr> ScaleMediaAll(const std::string& path,
                                                   const ResizeSettingList& settings) = 0;
  // A task that writes the video as H.264 and AAC in MP4; a width and height of 0 keep
  // the source's size.
  virtual base::Result<AsyncTaskPtr> TranscodeOriginalVideoH264AAC(const std::string& source,
                                                                   const std::string& target,
                                                                   int width, int height,
                                                                   int megabits_per_second) = 0;
  // The build-information line.
  virtual base::Result<std::string> Version() = 0;
};

// What the core reaches on an iOS host besides Platform.
class IOSPlatform : public Platform {
 public:
  // Writes the video half of the live photo to the target path.
  virtual base::Result<> CopyLivePhotoVideoToPath(const std::string& reference,
                                                  const std::string& target) = 0;
  virtual base::Result<> CopyOriginalToPath(const std::string& reference,
                                            const std::string& target) = 0;
  // An encoded LocalMediaAlbums message with the device's album names.
  virtual base::Result<std::string> GetMediaAlbums() = 0;
  virtual base::Result<std::unique_ptr<IOSReader>> GetOriginalIOSMediaReader(
      const std::string& reference) = 0;
  // One page of the device's media from the cursor, as an encoded LocalMediaItems
  // message whose next cursor continues.
  virtual base::Result<std::string> LocalMediaItems(const std::string& cursor) = 0;
  virtual bool OcrAvailable() = 0;
  virtual base::Result<AsyncTaskPtr> TranscodeLivePhotoVideoH264AAC(const std::string& reference,
                                                                    const std::string& target,
                                                                    int megabits_per_second) = 0;
};

// What the core reaches on an Android host besides Platform.
class AndroidPlatform : public Platform {
 public:
  virtual base::Result<AsyncTaskPtr> FetchTranslationModel(const std::string& language,
                                                           bool wifi_only) = 0;
  virtual base::Result<std::string> GetImageEmbedding(const std::string& path) = 0;
  // The device's media buckets joined by "|||".
  virtual base::Result<std::string> GetMediaBuckets() = 0;
  virtual base::Result<std::string> GetMediaPermission() = 0;
  virtual base::Result<std::unique_ptr<FileDescriptor>> GetOriginalFileDescriptor(
      const std::string& reference) = 0;
  virtual base::Result<std::string> GetTextEmbedding(const std::string& text) = 0;
  // As IOSPlatform::LocalMediaItems.
  virtual base::Result<std::string> LocalMediaItems(const std::string& cursor) = 0;
  virtual base::Result<AsyncTaskPtr> TranslateFromEnglish(const std::string& text,
                                                          const std::string& language) = 0;
  virtual base::Result<AsyncTaskPtr> TranslateToEnglish(const std::string& text,
                                                        const std::string& language) = 0;
};

}  // namespace brendolax::platform
