// The whole metadata read of a photo being imported, from a file from anywhere; the
// first byte picks the file's name and the platform. A record read keeps the file's
// size and a description within its bound; any bytes give a record or an error, never a
// fault and never a hang.
#include <array>
#include <sstream>

#include "core/base/fake_clock.h"
#include "core/photo/extract_metadata.h"
#include "fuzz/harness.h"

using namespace brendolax;

namespace {

class Platform : public photo::DevicePlatform {
 public:
  explicit Platform(std::string name) : name_(std::move(name)) {}
  base::Result<std::string> Name() override { return name_; }
  base::Result<photo::Dimensions> GetOriginalImageDimensions(std::string_view) override {
    return photo::Dimensions{640, 480};
  }
  base::Result<int> GetCurrenUTCOffsetMinutes() override { return 60; }

 private:
  std::string name_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::array<std::string_view, 6> kNames = {"a.jpg",  "a.png",  "a.tif",
                                                             "a.heic", "a.webp", "a.dng"};
  static constexpr std::array<std::string_view, 3> kPlatforms = {"android", "ios", "desktop"};
  fuzz::Input input(data, size);
  const uint8_t choice = input.TakeByte();
  const std::string bytes(input.rest());

  photo::PhotoItem item;
  item.name = std::string(kNames[choice % kNames.size()]);
  item.local_reference = "/photos/" + item.name;
  const size_t platform_choice = (choice / kNames.size()) % kPlatforms.size();
  Platform platform{std::string(kPlatforms[platform_choice])};
  base::FakeClock clock;
  static const base::Logger logger = fuzz::QuietLogger();
  std::istringstream in(bytes);
  const auto record =
      photo::ExtractPhotoMetaData(base::Context(), item, platform, in, logger, clock);
  if (!record) return 0;
  BX_FUZZ_CHECK(record->file_size == bytes.size());
  BX_FUZZ_CHECK(!record->description || record->description->size() <= photo::kMaxDescriptionBytes);
  return 0;
}
