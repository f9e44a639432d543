// The host platform as photo metadata extraction sees it: its name, an image's
// own dimensions and the offset from UTC.
#pragma once

#include <string>
#include <string_view>

#include "core/photo/device_platform.h"
#include "core/platform/platform.h"

namespace brendolax::upload {

class PlatformDevice final : public photo::DevicePlatform {
 public:
  // The platform must outlive this object.
  explicit PlatformDevice(platform::Platform& platform) : platform_(platform) {}

  base::Result<std::string> Name() override { return platform_.Name(); }
  base::Result<photo::Dimensions> GetOriginalImageDimensions(
      std::string_view local_reference) override;
  base::Result<int> GetCurrenUTCOffsetMinutes() override {
    return platform_.GetCurrenUTCOffsetMinutes();
  }

 private:
  platform::Platform& platform_;
};

}  // namespace brendolax::upload
