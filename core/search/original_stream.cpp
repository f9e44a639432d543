/*
 * Makes a seekable stream buffer out of a reader that can only read forward or start over. A seek
 * inside the chunk in memory moves the get pointer; any other is merely noted in pending_, and the
 * next underflow() goes there through GoToPending(). chunk_start_ and reader_at_ are the offsets
 * of the chunk's two ends and must change together with the get area.
 */
#include "core/search/original_stream.h"

#include <span>

namespace brendolax::search {

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

}  // namespace

OriginalStreamBuf::OriginalStreamBuf(media::ReadCloserWithSize& reader)
    : reader_(reader), chunk_(kChunkBytes) {
  setg(chunk_.data(), chunk_.data(), chunk_.data());
}

// A failed read is kept in error_, and from then on each call stops at the first line.
bool OriginalStreamBuf::Fill() {
  if (error_) return false;
  auto n = reader_.Read(std::span(reinterpret_cast<uint8_t*>(chunk_.data()), chunk_.size()));
  if (!n) {
    error_ = n.error();
    return false;
  }
  chunk_start_ = reader_at_;
  reader_at_ += static_cast<int64_t>(*n);
  setg(chunk_.data(), chunk_.data(), chunk_.data() + *n);
  return *n > 0;
}

bool OriginalStreamBuf::GoToPending() {
  const int64_t target = *pending_;
  pending_.reset();
  // With the chunk at 196608 to 262144, a target of 5 rewinds, while 270000 is reached by reading
  // on.
  if (target < chunk_start_) {
    if (auto rewound = reader_.Reset(); !rewound) {
      error_ = rewound.error();
      return false;
    }
    reader_at_ = 0;
    chunk_start_ = 0;
    setg(chunk_.data(), chunk_.data(), chunk_.data());
  }
  // Reads on up to the chunk that holds the place.
  while (reader_at_ < target) {
    if (!Fill()) return false;
  }
  setg(eback(), eback() + (target - chunk_start_), egptr());
  return true;
}

OriginalStreamBuf::int_type OriginalStreamBuf::underflow() {
  if (pending_ && !GoToPending()) return traits_type::eof();
  // A place at the very end of the chunk leaves nothing to read in it, so the next chunk is
  // fetched.
  if (gptr() < egptr() || Fill()) return traits_type::to_int_type(*gptr());
  return traits_type::eof();
}

OriginalStreamBuf::pos_type OriginalStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                       std::ios_base::openmode mode) {
  const int64_t base = dir == std::ios_base::beg   ? 0
                       : dir == std::ios_base::cur ? Position()
                                                   : reader_.Size();
  return seekpos(pos_type(base + off), mode);
}

OriginalStreamBuf::pos_type OriginalStreamBuf::seekpos(pos_type pos, std::ios_base::openmode) {
  const int64_t target = static_cast<int64_t>(pos);
  if (target < 0 || target > reader_.Size() || error_) return pos_type(off_type(-1));
  if (target >= chunk_start_ && target <= reader_at_) {
    pending_.reset();
    setg(eback(), eback() + (target - chunk_start_), egptr());
  } else {
    pending_ = target;
    // Emptying the get area forces the next read into underflow(), which handles the pending
    // place.
    setg(eback(), egptr(), egptr());
  }
  return pos;
}

}  // namespace brendolax::search
