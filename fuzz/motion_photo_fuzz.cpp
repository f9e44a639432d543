// A photo from anywhere searched for the video a motion photo appends: its XMP packet
// (the rest of the input also parsed as a packet on its own), the container directory
// and the appended file-type header. The first byte picks the extension. An offset
// found lies inside the file, and any bytes give an answer or an error, never a fault.
#include <array>

#include "core/platform/motion_photo/motion_photo_offset.h"
#include "core/platform/motion_photo/xmp_packet.h"
#include "core/platform/mp4ffseg/read_seeker.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::array<std::string_view, 5> kExtensions = {"jpg", "heic", "png", "webp",
                                                                  "avif"};
  fuzz::Input input(data, size);
  const std::string_view extension = kExtensions[input.TakeByte() % kExtensions.size()];
  const std::string_view rest = input.rest();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
  const auto file_size = static_cast<int64_t>(bytes.size());

  (void)platform::ParseMotionPhotoXmpPacket(bytes);
  mp4ffseg::BytesReadSeeker stream(bytes);
  const auto offset = platform::MotionPhotoVideoOffset(stream, extension, file_size);
  if (!offset || *offset < 0) return 0;
  BX_FUZZ_CHECK(*offset < file_size);
  mp4ffseg::BytesReadSeeker video(bytes.subspan(static_cast<size_t>(*offset)));
  (void)platform::NeedsTranscoding(video, file_size - *offset);
  return 0;
}
