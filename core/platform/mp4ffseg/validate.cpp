/*
 * Checks the outline of a file by reading box headers and seeking over their contents, then hands
 * it to the full decoder. ValidateMP4Structure handles the leading ftyp and leaves the stream just
 * behind it, where FindMoov takes up the walk. SafeDecodeFile relies on the rewind at the end of
 * the validation, since decoding starts from the stream's current position.
 */
#include "core/platform/mp4ffseg/validate.h"

#include <array>
#include <exception>
#include <limits>

#include "core/base/format.h"
#include "core/platform/mp4ffseg/byte_cursor.h"
#include "core/platform/mp4ffseg/decode.h"

namespace brendolax::mp4ffseg {

using base::Errorf;
using base::Result;

namespace {

// Bounds the walk, so a long run of tiny boxes cannot keep it going.
constexpr int kMaxTopLevelBoxes = 100;

// The 64-bit size that follows a size field of 1.
Result<uint64_t> ReadLargeSize(ReadSeeker& stream) {
  std::array<uint8_t, 8> b;
  if (auto r = base::ReadFull(stream, b); !r)
    return Errorf("cannot read extended box size: %w", r.error());
  return ByteCursor(b).U64();
}

// False means that the walk ended without a moov; an error means that the stream itself failed.
Result<bool> FindMoov(ReadSeeker& stream, int64_t stream_size) {
  for (int i = 0; i < kMaxTopLevelBoxes; ++i) {
    const int64_t pos = BX_TRY(stream.Seek(0, Whence::kCurrent));
    // Stops when 8 or fewer bytes are left: in a stream of 100 bytes, a header at 92 is no longer
    // read.
    if (pos >= stream_size - 8) return false;
    std::array<uint8_t, 8> head;
    if (auto r = base::ReadFull(stream, head); !r) {
      if (r.error().Is(base::ErrUnexpectedEof())) return false;
      return Errorf("cannot read box header at pos %d: %w", pos, r.error());
    }
    ByteCursor c(head);
    uint64_t size = c.U32();
    // The type is tested before the size, so a moov counts as found whatever size it claims.
    if (c.Type() == "moov") return true;
    if (size == 1) size = BX_TRY(ReadLargeSize(stream));
    // An empty box (a free box of 8 bytes stands before ffmpeg's mdat) is skipped like
    // any other; a size below its header or past the end ends the walk.
    if (size < 8 || size > static_cast<uint64_t>(stream_size - pos)) return false;
    // The size counts from the box's first byte, header included, so the seek starts from `pos`
    // and not from where reading stopped. A box of 24 bytes at 32 leads to 56, with or without a
    // large size field.
    if (auto r = stream.Seek(pos + static_cast<int64_t>(size), Whence::kStart); !r) {
      return Errorf("cannot skip box: %w", r.error());
    }
  }
  return false;
}

}  // namespace

Result<> ValidateMP4Structure(ReadSeeker& stream) {
  if (auto r = stream.Seek(0, Whence::kStart); !r) return Errorf("seek start: %w", r.error());
  std::array<uint8_t, 8> head;
  if (auto r = base::ReadFull(stream, head); !r)
    return Errorf("cannot read file header: %w", r.error());
  ByteCursor c(head);
  uint64_t ftyp_size = c.U32();
  const FourCC type = c.Type();
  if (!(type == "ftyp")) {
    return Errorf("invalid MP4 file: missing ftyp box, found %q instead", type.String());
  }
  if (ftyp_size == 1) ftyp_size = BX_TRY(ReadLargeSize(stream));
  // Seek takes a signed offset, so a larger value would turn negative in the cast.
  if (ftyp_size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return Errorf("cannot seek past ftyp: size %d", ftyp_size);
  }
  if (auto r = stream.Seek(static_cast<int64_t>(ftyp_size), Whence::kStart); !r) {
    return Errorf("cannot seek past ftyp: %w", r.error());
  }
  // The length is found by seeking to the end, so the place behind ftyp is noted first and
  // restored afterwards.
  const int64_t here = BX_TRY(stream.Seek(0, Whence::kCurrent));
  auto end = stream.Seek(0, Whence::kEnd);
  if (!end) return Errorf("cannot seek to end: %w", end.error());
  if (auto r = stream.Seek(here, Whence::kStart); !r)
    return Errorf("cannot seek back: %w", r.error());

  if (!BX_TRY(FindMoov(stream, *end))) {
    return base::Error("invalid MP4 file: missing moov box (required for valid MP4)");
  }
  if (auto r = stream.Seek(0, Whence::kStart); !r)
    return Errorf("cannot reset file: %w", r.error());
  return base::Ok();
}

Result<File> SafeDecodeFile(ReadSeeker& stream) {
  if (auto r = ValidateMP4Structure(stream); !r)
    return Errorf("MP4 validation failed: %w", r.error());
  // Turns exceptions derived from std::exception into an error result, so callers have a single
  // way of failing to handle.
  try {
    return DecodeFile(stream);
  } catch (const std::exception& e) {
    return Errorf("MP4 decode panic (file structure validation passed but decode failed): %w",
                  base::Errorf("panic during MP4 decode: %s", e.what()));
  }
}

}  // namespace brendolax::mp4ffseg
