// Seekable byte streams: what the MP4 readers walk. A Seek moves the position that the
// next Read starts at and returns it; positions past the end are allowed and read as
// the end of the stream.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "core/base/error.h"
#include "core/base/io.h"

namespace brendolax::mp4ffseg {

enum class Whence { kStart, kCurrent, kEnd };

class ReadSeeker : public base::Reader {
 public:
  // The new position from the start; a negative result position is an error.
  virtual base::Result<int64_t> Seek(int64_t offset, Whence whence) = 0;
};

// The stream's size; the position is left where it was.
base::Result<int64_t> StreamSize(ReadSeeker& stream);

// Seeks to `offset` from the start and fills `out`, or fails with the seek's error or
// ErrUnexpectedEof.
base::Result<> ReadFullAt(ReadSeeker& stream, int64_t offset, std::span<uint8_t> out);

// Reads bytes that the caller keeps alive.
class BytesReadSeeker : public ReadSeeker {
 public:
  explicit BytesReadSeeker(std::span<const uint8_t> data) : data_(data) {}
  base::Result<size_t> Read(std::span<uint8_t> buffer) override;
  base::Result<int64_t> Seek(int64_t offset, Whence whence) override;

 private:
  std::span<const uint8_t> data_;
  int64_t pos_ = 0;
};

// Reads a file; closed when the reader goes.
class FileReadSeeker : public ReadSeeker {
 public:
  // Opens read-only. The open error names the path and the system's reason.
  static base::Result<FileReadSeeker> Open(const std::string& path);
  // Opens an existing file for reading and writing in place.
  static base::Result<FileReadSeeker> OpenForUpdate(const std::string& path);

  FileReadSeeker(FileReadSeeker&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
  FileReadSeeker& operator=(FileReadSeeker&& other) noexcept;
  ~FileReadSeeker() override;

  base::Result<size_t> Read(std::span<uint8_t> buffer) override;
  base::Result<int64_t> Seek(int64_t offset, Whence whence) override;
  // Overwrites bytes at `offset` from the start; only for a file opened for update.
  base::Result<> WriteAt(int64_t offset, std::span<const uint8_t> bytes);

 private:
  static base::Result<FileReadSeeker> OpenWith(const std::string& path, int flags);
  FileReadSeeker(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

}  // namespace brendolax::mp4ffseg
