// The decoded form of a progressive MP4 file: the boxes of its moov that the segmenter
// reads, with their standard fields, and where its media data lies. Sample data is never
// loaded: it stays in the stream and is read by file offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/mp4ffseg/box_header.h"

namespace brendolax::mp4ffseg {

struct Mvhd {
  uint32_t time_scale = 0;
  uint64_t duration = 0;
};

struct Tkhd {
  uint8_t version = 0;
  uint32_t track_id = 0;
};

struct Mdhd {
  uint32_t time_scale = 0;
  uint64_t duration = 0;
  std::string language;  // three characters, from the packed ISO-639-2/T code
};

// One sample description, kept whole (header included) so that it can be copied into
// an init segment as it stands.
struct SampleEntry {
  FourCC type;
  std::vector<uint8_t> box;
  size_t header_len = 8;
};

struct SttsEntry {
  uint32_t count = 0;
  uint32_t delta = 0;
};

struct CttsEntry {
  uint32_t count = 0;
  int32_t offset = 0;  // version 0 offsets are read as signed too, as writers use them
};

struct StscEntry {
  uint32_t first_chunk = 0;
  uint32_t samples_per_chunk = 0;
  uint32_t sample_description_index = 0;
};

struct Stsz {
  uint32_t sample_size = 0;  // the common size; 0 when `sizes` holds one per sample
  uint32_t sample_count = 0;
  std::vector<uint32_t> sizes;
};

// The sample tables of one track; a table the file lacks stays unset.
struct Stbl {
  std::optional<std::vector<SampleEntry>> stsd;
  std::optional<std::vector<SttsEntry>> stts;
  std::optional<std::vector<CttsEntry>> ctts;
  std::optional<std::vector<uint32_t>> stss;
  std::optional<std::vector<uint8_t>> sdtp;  // one byte per sample
  std::optional<std::vector<StscEntry>> stsc;
  std::optional<std::vector<uint64_t>> chunk_offsets;  // from stco or co64
  std::optional<Stsz> stsz;
};

struct Trak {
  std::optional<Tkhd> tkhd;
  std::optional<Mdhd> mdhd;
  std::optional<FourCC> handler_type;  // of the mdia's hdlr
  std::optional<std::string> elng;     // the extended language tag
  Stbl stbl;
};

struct Moov {
  std::optional<Mvhd> mvhd;
  std::vector<Trak> traks;
  bool has_mvex = false;  // the moov of an init segment
};

// One mdat box, its payload left in the stream.
struct MediaData {
  int64_t start = 0;
  int64_t header_len = 8;
  uint64_t payload_size = 0;

  int64_t PayloadStart() const { return start + header_len; }
};

struct File {
  Moov moov;
  std::vector<MediaData> mdats;
  bool has_fragments = false;  // a moof or styp box at the top level
  int64_t size = 0;            // of the stream

  // Movie fragments, segment types or an init segment's movie extends.
  bool IsFragmented() const { return has_fragments || moov.has_mvex; }
};

}  // namespace brendolax::mp4ffseg
