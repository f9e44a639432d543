// Readers over plain files: FileReader, PathReadCloserSizer (which keeps the path it was
// opened with for its owner) and IosCopyingReader (over a copy that an iOS host made of
// a library asset, deleted on release). All three can seek.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/base/error.h"
#include "core/media/read_closer_with_size.h"
#include "core/media/seeker.h"

namespace brendolax::platform {

class FileReader : public media::ReadCloserWithSize, public media::Seeker {
 public:
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  base::Result<size_t> Read(std::span<uint8_t> buffer) override;
  // Reads at an offset without moving the position.
  base::Result<size_t> ReadAt(std::span<uint8_t> buffer, int64_t offset);
  base::Result<int64_t> Seek(int64_t offset, media::Whence whence) override;
  // A second close fails.
  base::Result<> Close() override;
  // Close, ignoring its failure.
  base::Result<> Release() override;
  // Seeks to the first byte.
  base::Result<> Reset() override;
  // The size of the open file; -1 when it cannot be read (after Close, for example).
  int64_t Size() const override;

  // The path the file was opened with.
  const std::string& Name() const { return name_; }

 protected:
  FileReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  // Opens the regular file at `path` read-only, never waiting on a pipe; the error names
  // the path and the system's reason, or "not a regular file".
  static base::Result<int> OpenReadOnly(const std::string& path);

 private:
  friend base::Result<std::unique_ptr<FileReader>> NewFileReader(const std::string& path);
  int fd_;
  std::string name_;
};

base::Result<std::unique_ptr<FileReader>> NewFileReader(const std::string& path);

class PathReadCloserSizer final : public FileReader {
 public:
  // Kept for the reader's owner; no operation reads it.
  const std::string& path() const { return Name(); }

 private:
  friend base::Result<std::unique_ptr<PathReadCloserSizer>> NewPathReadCloserSizer(
      const std::string& path);
  using FileReader::FileReader;
};

base::Result<std::unique_ptr<PathReadCloserSizer>> NewPathReadCloserSizer(const std::string& path);

class IosCopyingReader final : public FileReader {
 public:
  // Logs, closes ignoring the failure, and deletes the copy; the deletion's error is
  // the result.
  base::Result<> Release() override;
  // The size of the copy on disk; 0 once it is gone.
  int64_t Size() const override;

  // The library asset that was copied.
  const std::string& url() const { return url_; }

 private:
  friend base::Result<std::unique_ptr<IosCopyingReader>> NewIosCopyingReader(
      const std::string& url, const std::string& path);
  IosCopyingReader(int fd, std::string url, std::string path)
      : FileReader(fd, path), url_(std::move(url)), path_(std::move(path)) {}

  std::string url_;
  std::string path_;
};

base::Result<std::unique_ptr<IosCopyingReader>> NewIosCopyingReader(const std::string& url,
                                                                    const std::string& path);

}  // namespace brendolax::platform
