// Byte streams: the one reader interface that sealing and hashing consume, with the
// readers of memory and of files.
//
// A Read fills at most the given span and returns how many bytes it gave; 0 for a
// non-empty span means the stream has ended cleanly. Read errors are values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "core/base/error.h"

namespace brendolax::base {

// A stream that ended before the bytes the caller needed.
const Error& ErrUnexpectedEof();

class Reader {
 public:
  virtual ~Reader() = default;
  virtual Result<size_t> Read(std::span<uint8_t> buffer) = 0;
};

// Fills the whole span, or fails with the read error or ErrUnexpectedEof.
Result<> ReadFull(Reader& reader, std::span<uint8_t> buffer);

// Reads bytes that the caller keeps alive.
class BytesReader : public Reader {
 public:
  explicit BytesReader(std::span<const uint8_t> data) : data_(data) {}
  Result<size_t> Read(std::span<uint8_t> buffer) override;

 private:
  std::span<const uint8_t> data_;
};

// Reads a file opened read-only; closed when the reader goes.
class FileReader : public Reader {
 public:
  // The open error names the path and the system's reason.
  static Result<FileReader> Open(const std::string& path);

  FileReader(FileReader&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
  FileReader& operator=(FileReader&& other) noexcept;
  ~FileReader() override;

  Result<size_t> Read(std::span<uint8_t> buffer) override;

 private:
  FileReader(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

}  // namespace brendolax::base
