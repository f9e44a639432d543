// The image-metadata reader's input over a seekable stream: it reads only what the
// reader asks for, and hands out the whole stream (read into memory once, up to a
// bound) only to the formats that want direct access. Read-only.
#pragma once

#include <cstdint>
#include <exiv2/basicio.hpp>
#include <istream>
#include <string>
#include <vector>

namespace brendolax::photo {

// The most bytes that direct access reads into memory.
inline constexpr int64_t kMaxMappedBytes = int64_t{512} << 20;
// What one file may make the reader do, so that a damaged or hostile file ends with an
// error instead of keeping the reader busy for minutes: reads and seeks, and the bytes
// read, beyond the file's size taken kReadsPerByte times. A photo is read in a few
// hundred calls, each byte once or twice.
inline constexpr int64_t kMaxCalls = int64_t{1} << 20;
inline constexpr int64_t kReadsPerByte = 8;
inline constexpr int64_t kExtraReadBytes = int64_t{64} << 20;

class StreamIo : public Exiv2::BasicIo {
 public:
  // The stream must stay alive, and be left alone, while the reader uses it. Reads and
  // seeks past the bounds above throw the reader's error.
  StreamIo(std::istream& in, int64_t size);

  int open() override;
  int close() override { return 0; }
  long write(const Exiv2::byte*, long) override { return 0; }
  long write(Exiv2::BasicIo&) override { return 0; }
  int putb(Exiv2::byte) override { return EOF; }
  Exiv2::DataBuf read(long count) override;
  long read(Exiv2::byte* buf, long count) override;
  int getb() override;
  // Writing is not offered: the reader never writes.
  void transfer(Exiv2::BasicIo& src) override;
  int seek(long offset, Position pos) override;
  // Throws the reader's error when the stream is larger than kMaxMappedBytes or cannot
  // be read.
  Exiv2::byte* mmap(bool writeable = false) override;
  int munmap() override { return 0; }
  long tell() const override { return static_cast<long>(position_); }
  size_t size() const override { return static_cast<size_t>(size_); }
  bool isopen() const override { return true; }
  int error() const override { return failed_ ? 1 : 0; }
  bool eof() const override { return eof_; }
  // Whether a read of the stream itself failed, as opposed to the file being cut off.
  bool ReadFailed() const { return read_failed_; }
  std::string path() const override { return "stream"; }

 private:
  // Counts one call that read `bytes`; throws once the file has cost more than it may.
  void Charge(int64_t bytes);

  std::istream& in_;
  const int64_t size_;
  int64_t position_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  bool read_failed_ = false;
  int64_t calls_ = 0;
  int64_t bytes_read_ = 0;
  std::vector<Exiv2::byte> mapped_;
};

}  // namespace brendolax::photo
