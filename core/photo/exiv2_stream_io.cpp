/*
 * Serves exiv2's reads and seeks from a stream while keeping its own position and a running cost.
 * Reads and seeks go through one budget check, which throws when the file has used up its share;
 * direct access has a size bound instead.
 */
#include "core/photo/exiv2_stream_io.h"

#include <algorithm>
#include <exiv2/error.hpp>

namespace brendolax::photo {

StreamIo::StreamIo(std::istream& in, int64_t size) : in_(in), size_(size) {}

int StreamIo::open() { return seek(0, beg); }

void StreamIo::Charge(int64_t bytes) {
  ++calls_;
  bytes_read_ += bytes;
  // For a file of 81 bytes the byte limit is 8 * 81 + 67108864 = 67109512. Opening again does not
  // reset the counts.
  if (calls_ > kMaxCalls || bytes_read_ > kReadsPerByte * size_ + kExtraReadBytes) {
    failed_ = true;
    throw Exiv2::Error(Exiv2::kerErrorMessage, "the file takes more reads than its size allows");
  }
}

Exiv2::DataBuf StreamIo::read(long count) {
  // Never more than the stream still holds: a length field of a damaged file must not
  // make the reader allocate gigabytes.
  const long wanted =
      std::clamp<long>(count, 0, static_cast<long>(std::max<int64_t>(size_ - position_, 0)));
  Exiv2::DataBuf buf(wanted);
  const long got = read(buf.pData_, wanted);
  if (got < 0) throw Exiv2::Error(Exiv2::kerInputDataReadFailed);
  buf.size_ = got;
  return buf;
}

long StreamIo::read(Exiv2::byte* buf, long count) {
  if (count <= 0) {
    // Empty reads cost a call too, so a loop that reads nothing past the end still runs into the
    // limit.
    Charge(0);
    return 0;
  }
  // The stream's own position and state are not relied on, since an earlier short read or mmap may
  // have changed them.
  in_.clear();
  in_.seekg(position_);
  in_.read(reinterpret_cast<char*>(buf), count);
  const long got = static_cast<long>(in_.gcount());
  Charge(got);
  if (in_.bad()) {
    failed_ = read_failed_ = true;
    return 0;
  }
  position_ += got;
  // Reading exactly up to the end does not set this, but seeking there does.
  eof_ = got < count;
  return got;
}

int StreamIo::getb() {
  Exiv2::byte b = 0;
  return read(&b, 1) == 1 ? b : EOF;
}

void StreamIo::transfer(Exiv2::BasicIo&) {
  throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "transfer");
}

int StreamIo::seek(long offset, Position pos) {
  Charge(0);
  const int64_t base = pos == beg ? 0 : pos == cur ? position_ : size_;
  const int64_t target = base + offset;
  if (target < 0) return 1;
  // As with files, a position past the end is allowed and reads nothing there.
  position_ = target;
  eof_ = position_ >= size_;
  return 0;
}

Exiv2::byte* StreamIo::mmap(bool writeable) {
  if (writeable) throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "writeable mmap");
  if (size_ > kMaxMappedBytes) throw Exiv2::Error(Exiv2::kerFailedToReadImageData);
  if (mapped_.empty() && size_ > 0) {
    std::vector<Exiv2::byte> all(static_cast<size_t>(size_));
    in_.clear();
    in_.seekg(0);
    in_.read(reinterpret_cast<char*>(all.data()), size_);
    if (in_.gcount() != size_) {
      read_failed_ = true;
      throw Exiv2::Error(Exiv2::kerInputDataReadFailed);
    }
    // Stored only once complete, so a failed read leaves nothing behind and later calls reuse the
    // same bytes.
    mapped_ = std::move(all);
  }
  return mapped_.data();
}

}  // namespace brendolax::photo
