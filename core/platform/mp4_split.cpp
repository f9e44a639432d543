/*
 * Splits an MP4 into segments and then overwrites the video matrix in the init segment with the
 * source's. The same box walk finds the matrix in both files: it reads a header, then descends or
 * seeks past the box. The stream position is the walk's only cursor, so a helper that descends
 * into a box must leave the stream at that box's end for its caller to go on. The init file has to
 * exist before it can be patched, and a failed patch removes the segments already written.
 */
#include "core/platform/mp4_split.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>

#include "core/base/format.h"
#include "core/base/log.h"
#include "core/platform/mp4ffseg/box_header.h"
#include "core/platform/mp4ffseg/byte_cursor.h"

namespace brendolax::platform {

using base::Errorf;
using base::Result;
using mp4ffseg::BoxHeader;
using mp4ffseg::ReadSeeker;
using mp4ffseg::Whence;
using Clock = std::chrono::steady_clock;

namespace {

// Nine values of 32 bits each.
constexpr int64_t kMatrixSize = 36;
// Behind the tkhd header: version and flags, the times, track ID, reserved word,
// duration, two reserved words, layer, alternate group, volume and a reserved half-word.
constexpr int64_t kMatrixOffsetV0 = 40;
// In version 1 the creation time, modification time and duration take 8 bytes each instead of 4,
// which moves the matrix by 3 * 4 = 12 bytes.
constexpr int64_t kMatrixOffsetV1 = 52;

// Makes the path one component at a time, parents first. Folders that already exist answer EEXIST
// and are passed over.
Result<> MakeFolders(const std::string& path) {
  std::filesystem::path partial;
  for (const auto& part : std::filesystem::path(path)) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
      return Errorf("mkdir %s: %s", partial.string(), std::strerror(errno));
    }
  }
  return base::Ok();
}

Result<int64_t> Position(ReadSeeker& stream) { return stream.Seek(0, Whence::kCurrent); }

// The box's start plus its declared size; a size of 0 gives an empty box here.
int64_t DeclaredEnd(const BoxHeader& h) { return h.size == 0 ? h.start : h.End(h.start); }

// Moves to the box's start plus its declared size, or to the end for a size of 0.
Result<> SkipBox(ReadSeeker& stream, const BoxHeader& h) {
  // In an MP4 file a size of 0 means that the box reaches to the end of the file.
  if (h.size == 0) {
    BX_TRY(stream.Seek(0, Whence::kEnd));
  } else {
    BX_TRY(stream.Seek(DeclaredEnd(h), Whence::kStart));
  }
  return base::Ok();
}

// Whether one of the mdia's hdlr boxes names the video handler.
Result<bool> MdiaIsVideo(ReadSeeker& stream, const BoxHeader& mdia) {
  bool video = false;
  while (BX_TRY(Position(stream)) < DeclaredEnd(mdia)) {
    const BoxHeader child = BX_TRY(mp4ffseg::ReadBoxHeader(stream));
    if (child.type == "hdlr") {
      std::array<uint8_t, 4> handler;
      // The handler type follows 4 bytes of version and flags and 4 more bytes in the hdlr
      // payload. Moving the stream here does no harm, because SkipBox seeks to a position counted
      // from the start of the child.
      BX_TRY(mp4ffseg::ReadFullAt(stream, child.start + child.header_len + 8, handler));
      if (mp4ffseg::ByteCursor(handler).Type() == "vide") video = true;
    }
    BX_TRY(SkipBox(stream, child));
  }
  return video;
}

// The matrix offset of the trak, when it is a video trak with a tkhd.
Result<std::optional<int64_t>> TrakMatrixOffset(ReadSeeker& stream, const BoxHeader& trak) {
  bool video = false;
  // The tkhd and the mdia may come in either order, so both are gathered and judged only after the
  // last child.
  std::optional<BoxHeader> tkhd;
  while (BX_TRY(Position(stream)) < DeclaredEnd(trak)) {
    const BoxHeader child = BX_TRY(mp4ffseg::ReadBoxHeader(stream));
    if (child.type == "mdia") {
      if (BX_TRY(MdiaIsVideo(stream, child))) video = true;
      // No SkipBox here: MdiaIsVideo has already read through to the end of the mdia.
      continue;
    }
    if (child.type == "tkhd") tkhd = child;
    BX_TRY(SkipBox(stream, child));
  }
  // This also covers audio tracks. The stream now stands at the end of the trak, where the
  // caller's walk goes on.
  if (!video || !tkhd) return std::nullopt;
  std::array<uint8_t, 4> version_and_flags;
  BX_TRY(mp4ffseg::ReadFullAt(stream, tkhd->start + tkhd->header_len, version_and_flags));
  const int64_t matrix = tkhd->start + tkhd->header_len +
                         (version_and_flags[0] == 1 ? kMatrixOffsetV1 : kMatrixOffsetV0);
  // Keeps the 36 bytes inside the box, since the caller may write there and would otherwise
  // overwrite what follows. With an 8-byte header, a version 0 tkhd needs at least 8 + 40 + 36 =
  // 84 bytes.
  if (matrix + kMatrixSize > DeclaredEnd(*tkhd)) return base::Error("tkhd too small for matrix");
  return matrix;
}

}  // namespace

Result<int64_t> FindVideoTkhdMatrixOffset(ReadSeeker& stream) {
  BX_TRY(stream.Seek(0, Whence::kStart));
  for (;;) {
    auto header = mp4ffseg::ReadBoxHeader(stream);
    // Only running out of boxes at the top level means that there is no moov; other read errors
    // are returned as they are.
    if (!header && header.error().Is(mp4ffseg::ErrEof())) return base::Error("no moov found");
    const BoxHeader h = BX_TRY(std::move(header));
    if (h.type == "moov") {
      // Only the first moov is looked at.
      while (BX_TRY(Position(stream)) < DeclaredEnd(h)) {
        const BoxHeader child = BX_TRY(mp4ffseg::ReadBoxHeader(stream));
        if (child.type == "trak") {
          if (const auto matrix = BX_TRY(TrakMatrixOffset(stream, child))) return *matrix;
          // TrakMatrixOffset has left the stream at the end of this trak, so the next header can
          // be read without a skip.
          continue;
        }
        BX_TRY(SkipBox(stream, child));
      }
      return base::Error("no video trak in moov");
    }
    BX_TRY(SkipBox(stream, h));
  }
}

Result<> PatchInitVideoMatrixFromSource(ReadSeeker& source, const std::string& init_path) {
  auto source_offset = FindVideoTkhdMatrixOffset(source);
  if (!source_offset) return Errorf("source: %w", source_offset.error());
  // The matrix is read before the init segment is opened, so a bad source leaves that file
  // untouched.
  std::array<uint8_t, kMatrixSize> matrix;
  if (auto r = mp4ffseg::ReadFullAt(source, *source_offset, matrix); !r) {
    return Errorf("read src matrix: %w", r.error());
  }
  auto init = mp4ffseg::FileReadSeeker::OpenForUpdate(init_path);
  if (!init) return Errorf("open init: %w", init.error());
  BX_TRY(init->Seek(0, Whence::kStart));
  auto init_offset = FindVideoTkhdMatrixOffset(*init);
  if (!init_offset) return Errorf("init: %w", init_offset.error());
  // Replaces 36 bytes with 36 others, so the file keeps its length and the size already recorded
  // for the segment stays right.
  if (auto r = init->WriteAt(*init_offset, matrix); !r)
    return Errorf("write init matrix: %w", r.error());
  return base::Ok();
}

Result<std::vector<mp4ffseg::Segment>> SplitMP4ToFMP4(ReadSeeker& source, const std::string& prefix,
                                                      uint32_t target_ms) {
  const base::Logger logger = base::DefaultLogger();
  const auto started = Clock::now();
  BX_TRY(MakeFolders(prefix));
  std::vector<mp4ffseg::Segment> segments =
      BX_TRY(mp4ffseg::RunWithLogger(source, prefix, target_ms, logger));
  logger.Debug("[SplitMP4ToFMP4] segmentation done", "segments", segments.size(), "duration",
               Clock::now() - started);

  const auto patching = Clock::now();
  // Failures are gathered here instead of being returned at once, so that a failed rewind and a
  // failed patch both go through the removal below.
  base::Result<> patched = base::Ok();
  if (auto rewound = source.Seek(0, Whence::kStart); !rewound) patched = rewound.error();
  if (patched) patched = PatchInitVideoMatrixFromSource(source, mp4ffseg::InitSegmentPath(prefix));
  // Segment numbers start at 0, so three segments give 2 as the last number.
  if (!patched) {
    // Segments whose init has not the source's rotation would play turned.
    mp4ffseg::RemoveSegmentFiles(prefix, static_cast<int>(segments.size()) - 1);
    return std::move(patched).error();
  }
  const auto done = Clock::now();
  logger.Debug("[SplitMP4ToFMP4] init patch done", "duration", done - patching, "total",
               done - started);
  return segments;
}

}  // namespace brendolax::platform
