// The XMP packets of an image, each handed over whole: from the APP1 segments of a
// JPEG, and for the other formats from a bounded scan for the packet's xmpmeta element.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/base/error.h"
#include "core/platform/mp4ffseg/read_seeker.h"
#include "core/utils/image/format_detect.h"

namespace brendolax::platform {

// A packet longer than this is refused: XMP in a JPEG segment stays below 64 KiB, and
// no packet of a photo's metadata comes near it.
inline constexpr size_t kMaxXmpPacketSize = size_t{1} << 20;
// How far into a non-JPEG image the scan looks for packets.
inline constexpr int64_t kMaxXmpScan = int64_t{64} << 20;

using XmpPacketVisitor = std::function<base::Result<>(std::span<const uint8_t> packet)>;

// Reads the stream from its start and calls `visit` for every packet in file order; the
// first failure (of reading, of a packet that is too large, or of `visit`) ends the walk
// and is returned.
base::Result<> ForEachXmpPacket(mp4ffseg::ReadSeeker& stream, utils::ImageMetaFormat format,
                                const XmpPacketVisitor& visit);

}  // namespace brendolax::platform
