/*
 * Walks the box tree directly on the stream and notes the codes of the first sample entries. The
 * top-level loop enters moov, and each container method hands Container a callback that enters the
 * wanted child or has it skipped. The stream position is the state they all share: a callback that
 * handles a child must leave the stream behind it, since the next header is read from there. The
 * handler type found in a track's hdlr decides which of the two results its stsd fills.
 */
#include "core/platform/mp4ffseg/codecs.h"

#include <array>
#include <limits>

#include "core/base/format.h"
#include "core/platform/mp4ffseg/box_header.h"
#include "core/platform/mp4ffseg/byte_cursor.h"

namespace brendolax::mp4ffseg {

using base::Errorf;
using base::Result;

const base::Error& ErrNoAVCodecs() {
  static const base::Error e("no av codecs found");
  return e;
}

namespace {

// A box header whose size field 0 ("to the end") is resolved against the stream's end.
// After it the stream stands at the payload's first byte.
Result<BoxHeader> ReadLooseHeader(ReadSeeker& stream) {
  BoxHeader h = BX_TRY(ReadBoxHeader(stream));
  // Only the 32-bit zero means that the box runs to the end; a zero in the 64-bit field stays for
  // RefuseZeroSize. A box at 100 in a stream of 500 bytes gets size 400.
  if (h.size == 0 && h.header_len == 8) {
    // Failed seeks leave the size at 0, which the walk then refuses like a zero 64-bit size.
    const auto here = stream.Seek(0, Whence::kCurrent);
    const auto end = stream.Seek(0, Whence::kEnd);
    // Measuring moved the stream to its end, so it goes back to the payload.
    if (here) (void)stream.Seek(*here, Whence::kStart);
    if (end && *end > h.start) h.size = static_cast<uint64_t>(*end - h.start);
  }
  return h;
}

int64_t PayloadSize(const BoxHeader& h) {
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (h.size > kMax) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(h.size) - h.header_len;
}

// A box that declares no size at all would be read again from the same byte forever.
Result<> RefuseZeroSize(const BoxHeader& h) {
  if (h.size == 0) return Errorf("box %q at %d has size 0", h.type.String(), h.start);
  return base::Ok();
}

Result<> Skip(ReadSeeker& stream, int64_t payload) {
  BX_TRY(stream.Seek(payload, Whence::kCurrent));
  return base::Ok();
}

class Walk {
 public:
  Walk(ReadSeeker& stream, AVCodecs& found) : stream_(stream), found_(found) {}

  Result<> TopLevel() {
    for (;;) {
      auto header = ReadLooseHeader(stream_);
      if (!header) {
        // Only the end of the stream between top-level boxes finishes the walk normally. The same
        // error from inside moov leaves through BX_TRY below as a failure.
        if (!header.error().Is(ErrEof())) return header.error();
        if (found_.video.empty() && found_.audio.empty()) return ErrNoAVCodecs();
        return base::Ok();
      }
      BX_TRY(RefuseZeroSize(*header));
      if (header->type == FourCC("moov")) {
        BX_TRY(Moov(PayloadSize(*header)));
      } else {
        BX_TRY(Skip(stream_, PayloadSize(*header)));
      }
    }
  }

 private:
  // Walks the children of a container whose payload starts at the current position;
  // `child` handles one child and returns false when the child is to be skipped.
  template <class Child>
  Result<> Container(int64_t payload, Child child) {
    const int64_t begin = BX_TRY(stream_.Seek(0, Whence::kCurrent));
    int64_t end = 0;
    // An end beyond int64_t is capped, as a wrapped one could end the loop before its first child.
    if (__builtin_add_overflow(begin, payload, &end)) end = std::numeric_limits<int64_t>::max();
    for (int64_t pos = begin; pos < end; pos = BX_TRY(stream_.Seek(0, Whence::kCurrent))) {
      const BoxHeader h = BX_TRY(ReadLooseHeader(stream_));
      BX_TRY(RefuseZeroSize(h));
      const bool handled = BX_TRY(child(h.type, PayloadSize(h)));
      if (!handled) BX_TRY(Skip(stream_, PayloadSize(h)));
    }
    return base::Ok();
  }

  Result<> Moov(int64_t payload) {
    return Container(payload, [&](FourCC type, int64_t size) -> Result<bool> {
      if (type != FourCC("trak")) return false;
      BX_TRY(Trak(size));
      return true;
    });
  }

  Result<> Trak(int64_t payload) {
    // Local to the track, so a handler type never carries over to the next one; it stays empty
    // until hdlr has been read.
    std::string handler;
    return Container(payload, [&](FourCC type, int64_t size) -> Result<bool> {
      if (type != FourCC("mdia")) return false;
      BX_TRY(Mdia(size, handler));
      return true;
    });
  }

  Result<> Mdia(int64_t payload, std::string& handler) {
    return Container(payload, [&](FourCC type, int64_t size) -> Result<bool> {
      if (type == FourCC("hdlr")) {
        BX_TRY(HandlerType(size, handler));
      } else if (type == FourCC("minf")) {
        BX_TRY(Minf(size, handler));
      } else {
        return false;
      }
      return true;
    });
  }

  Result<> Minf(int64_t payload, const std::string& handler) {
    return Container(payload, [&](FourCC type, int64_t size) -> Result<bool> {
      if (type != FourCC("stbl")) return false;
      BX_TRY(Stbl(size, handler));
      return true;
    });
  }

  Result<> Stbl(int64_t payload, const std::string& handler) {
    return Container(payload, [&](FourCC type, int64_t size) -> Result<bool> {
      if (type != FourCC("stsd")) return false;
      BX_TRY(Stsd(size, handler));
      return true;
    });
  }

  // The handler type stands in bytes 8 to 11 of the hdlr payload, behind the version and
  // flags and the pre-defined word. Only those 12 bytes are read.
  Result<> HandlerType(int64_t payload, std::string& handler) {
    constexpr int64_t kMinPayload = 24;
    // A shorter hdlr is passed over and leaves the handler type as it was.
    if (payload < kMinPayload) return Skip(stream_, payload);
    std::array<uint8_t, 12> head;
    BX_TRY(base::ReadFull(stream_, head));
    handler = FourCC::FromValue(ByteCursor(std::span(head).subspan(8)).U32()).String();
    return Skip(stream_, payload - static_cast<int64_t>(head.size()));
  }

  Result<> Stsd(int64_t payload, const std::string& handler) {
    const int64_t begin = BX_TRY(stream_.Seek(0, Whence::kCurrent));
    if (payload >= 0 && payload < 8) return Skip(stream_, payload);
    std::array<uint8_t, 8> head;
    BX_TRY(base::ReadFull(stream_, head));
    const uint32_t count = ByteCursor(std::span(head).subspan(4)).U32();
    int64_t remaining = payload - 8;
    for (uint32_t read = 0; read < count && remaining > 8; ++read) {
      const BoxHeader entry = BX_TRY(ReadLooseHeader(stream_));
      std::string& code = handler == "soun" ? found_.audio : found_.video;
      // The code is taken before the size checks, so it is kept even when the entry proves
      // invalid. A non-empty code is never replaced, so the first entry wins across tracks and
      // moov boxes.
      if ((handler == "soun" || handler == "vide") && code.empty()) code = entry.type.String();
      if (entry.size == 0) return base::Ok();
      if (entry.size < static_cast<uint64_t>(entry.header_len))
        return Errorf("invalid sample entry size");
      BX_TRY(Skip(stream_, PayloadSize(entry)));
      // An stsd payload of 32 bytes leaves 24 after its fixed fields; a 24-byte entry uses them up
      // and the loop ends whatever the count says.
      if (entry.size >= static_cast<uint64_t>(remaining)) break;
      remaining -= static_cast<int64_t>(entry.size);
    }
    const int64_t pos = BX_TRY(stream_.Seek(0, Whence::kCurrent));
    // Moves forward over what the loop left unread, such as entries beyond the count, so that
    // Container finds the next sibling.
    if (payload > 0 && pos < begin + payload) BX_TRY(stream_.Seek(begin + payload, Whence::kStart));
    return base::Ok();
  }

  ReadSeeker& stream_;
  AVCodecs& found_;
};

}  // namespace

Result<> DetectAVCodecsLoose(ReadSeeker& stream, AVCodecs& found) {
  // Codes left from an earlier call would otherwise block new ones, since only empty fields are
  // filled.
  found = {};
  if (auto rewound = stream.Seek(0, Whence::kStart); !rewound)
    return Errorf("seek: %w", rewound.error());
  return Walk(stream, found).TopLevel();
}

}  // namespace brendolax::mp4ffseg
