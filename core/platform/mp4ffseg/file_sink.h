// A file written through one fixed buffer, so that segments go to disk in large writes
// whatever the sizes of the pieces they are built from. It is written aside and takes
// its path only when closed whole; until then, and after a failure, the path is as it
// was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/base/error.h"

namespace brendolax::mp4ffseg {

inline constexpr size_t kWriteBufferSize = 256 * 1024;

class FileSink {
 public:
  // Starts the file (mode 0666 less the process's umask) beside `path`.
  [[nodiscard]] static base::Result<FileSink> Create(const std::string& path);

  FileSink(FileSink&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)),
        path_(std::move(other.path_)),
        temp_(std::exchange(other.temp_, {})),
        buffer_(std::move(other.buffer_)),
        used_(other.used_) {}
  FileSink& operator=(FileSink&&) = delete;
  ~FileSink();

  [[nodiscard]] base::Result<> Write(std::span<const uint8_t> bytes);
  // Free room at the end of the buffer, flushing first when it is full; after filling
  // part of it, Commit that many bytes.
  [[nodiscard]] base::Result<std::span<uint8_t>> Space();
  void Commit(size_t n) { used_ += n; }
  // Flushes, closes and puts the file at its path; the close's error is reported, since
  // it can mean lost data.
  [[nodiscard]] base::Result<> Close();

 private:
  FileSink(int fd, std::string path, std::string temp)
      : fd_(fd), path_(std::move(path)), temp_(std::move(temp)), buffer_(kWriteBufferSize) {}
  base::Result<> Flush();

  int fd_;
  std::string path_;
  std::string temp_;  // what is written; empty once it took the path
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
};

}  // namespace brendolax::mp4ffseg
