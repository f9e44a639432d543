/*
 * Finds the XMP packets in an image stream and passes each one to a visitor. A JPEG is walked
 * segment by segment, seeking over whatever is not XMP; any other format is read into memory up to
 * a limit and searched for the xmpmeta tags as text. The spans point into local buffers, so a
 * visitor must copy what it wants to keep. An image without a packet is a success with no visit.
 */
#include "core/platform/motion_photo/xmp_source.h"

#include <array>
#include <string_view>
#include <vector>

#include "core/base/format.h"
#include "core/base/io.h"

namespace brendolax::platform {

using base::Errorf;
using base::Result;
using mp4ffseg::Whence;

namespace {

// The namespace line that opens an APP1 segment holding XMP, its NUL included.
constexpr std::string_view kJpegXmpSignature{"http://ns.adobe.com/xap/1.0/\0", 29};

Result<uint8_t> ReadByte(mp4ffseg::ReadSeeker& stream) {
  std::array<uint8_t, 1> b;
  BX_TRY(base::ReadFull(stream, b));
  return b[0];
}

Result<> ReadPacket(mp4ffseg::ReadSeeker& stream, size_t size, const XmpPacketVisitor& visit) {
  // Tested before the buffer is allocated. A JPEG segment cannot reach the limit: its largest
  // packet is 65535 - 2 - 29 = 65504 bytes.
  if (size > kMaxXmpPacketSize)
    return Errorf("failed to read xmp packet: packet of %d bytes is too large", size);
  std::vector<uint8_t> packet(size);
  if (auto read = base::ReadFull(stream, packet); !read)
    return Errorf("failed to read xmp packet: %w", read.error());
  return visit(packet);
}

// Walks the segments up to the start of the image data.
Result<> JpegPackets(mp4ffseg::ReadSeeker& stream, const XmpPacketVisitor& visit) {
  if (BX_TRY(ReadByte(stream)) != 0xFF || BX_TRY(ReadByte(stream)) != 0xD8)
    return base::Error("not a jpeg");
  for (;;) {
    if (BX_TRY(ReadByte(stream)) != 0xFF) return base::Error("jpeg marker expected");
    // Starting at 0xFF makes the loop read at least one byte and go on through a run of fill bytes
    // to the marker itself.
    uint8_t marker = 0xFF;
    while (marker == 0xFF) marker = BX_TRY(ReadByte(stream));  // fill bytes
    if (marker == 0xD9 || marker == 0xDA) return base::Ok();   // end of image, start of scan
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    std::array<uint8_t, 2> length_bytes;
    BX_TRY(base::ReadFull(stream, length_bytes));
    // The length is big-endian and counts its own two bytes: 0x00 0x10 leaves 14 bytes of payload,
    // while 0 or 1 would come out negative.
    const int length = (length_bytes[0] << 8 | length_bytes[1]) - 2;
    if (length < 0) return base::Error("invalid jpeg segment length");
    // Counts the payload bytes not yet read, so that the seek below lands on the next marker. An
    // APP1 segment of 100 bytes with another signature has 29 read and 71 skipped.
    int skip = length;
    if (marker == 0xE1 && length >= static_cast<int>(kJpegXmpSignature.size())) {
      std::array<uint8_t, kJpegXmpSignature.size()> signature;
      BX_TRY(base::ReadFull(stream, signature));
      skip -= static_cast<int>(signature.size());
      if (std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()) ==
          kJpegXmpSignature) {
        BX_TRY(ReadPacket(stream, static_cast<size_t>(skip), visit));
        skip = 0;
      }
    }
    BX_TRY(stream.Seek(skip, Whence::kCurrent));
  }
}

// Other containers keep the packet as plain text in a chunk or item of their own.
Result<> ScannedPackets(mp4ffseg::ReadSeeker& stream, const XmpPacketVisitor& visit) {
  // Grows with what arrives, so a small image costs no more than its size.
  constexpr size_t kChunk = size_t{1} << 20;
  std::vector<uint8_t> head;
  // The limit is tested between reads, so after short reads the buffer can pass it by less than
  // one chunk.
  while (head.size() < static_cast<size_t>(kMaxXmpScan)) {
    const size_t had = head.size();
    // Room for a whole chunk is made first and then cut back to what the read returned, which may
    // be less; a read of nothing ends the loop.
    head.resize(had + kChunk);
    const size_t n = BX_TRY(stream.Read(std::span(head).subspan(had)));
    head.resize(had + n);
    if (n == 0) break;
  }
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  // The opening tag is left without its bracket because attributes follow the name. The prefix x
  // is matched literally.
  constexpr std::string_view kOpen = "<x:xmpmeta";
  constexpr std::string_view kClose = "</x:xmpmeta>";
  for (size_t at = text.find(kOpen); at != std::string_view::npos; at = text.find(kOpen, at)) {
    const size_t close = text.find(kClose, at);
    // An opening tag without a closing one in the scanned bytes is a failure, whether the file
    // breaks off or the packet runs past the scan limit.
    if (close == std::string_view::npos)
      return Errorf("failed to read xmp packet: %w", base::ErrUnexpectedEof());
    const size_t end = close + kClose.size();
    if (end - at > kMaxXmpPacketSize) {
      return Errorf("failed to read xmp packet: packet of %d bytes is too large", end - at);
    }
    BX_TRY(visit(std::span(head).subspan(at, end - at)));
    // The search goes on behind the closing tag, so an image with several packets has them visited
    // one after the other.
    at = end;
  }
  return base::Ok();
}

}  // namespace

Result<> ForEachXmpPacket(mp4ffseg::ReadSeeker& stream, utils::ImageMetaFormat format,
                          const XmpPacketVisitor& visit) {
  BX_TRY(stream.Seek(0, Whence::kStart));
  if (format == utils::ImageMetaFormat::kJPEG) return JpegPackets(stream, visit);
  return ScannedPackets(stream, visit);
}

}  // namespace brendolax::platform
