// The reader of one member of a zip archive. It decompresses while it reads, cannot
// seek, and rewinds by opening the same member again. A reader opened by reference
// borrows its archive from the archives kept open for the run.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/base/error.h"
#include "core/media/read_closer_with_size.h"
#include "core/platform/readers/zip_archive.h"

namespace brendolax::platform {

class ZipFileReader final : public media::ReadCloserWithSize {
 public:
  base::Result<size_t> Read(std::span<uint8_t> buffer) override;
  // Closes the member and, when the reader borrowed the archive itself, hands it back.
  base::Result<> Close() override;
  // Close, ignoring its failure.
  base::Result<> Release() override;
  // Opens the member again: the next read starts at its first byte.
  base::Result<> Reset() override;
  // The uncompressed size that the archive's directory records (never more than the
  // member's compressed bytes can hold).
  int64_t Size() const override { return size_; }

  // The member's name inside the archive, with "/" as separator.
  const std::string& FilePath() const { return file_path_; }
  // The archive's cleaned path; empty for a reader over an archive its caller opened.
  const std::string& ZipPath() const { return zip_path_; }

 private:
  friend base::Result<std::unique_ptr<ZipFileReader>> NewZipFileReader(const std::string&);
  friend base::Result<std::unique_ptr<ZipFileReader>> NewZipFileReaderFromZipReader(
      std::shared_ptr<ZipArchive>, const std::string&);
  ZipFileReader(std::unique_ptr<ZipMemberStream> stream, uint64_t index, int64_t size,
                std::string zip_path, std::string file_path, std::shared_ptr<ZipArchive> archive,
                bool closes_archive);

  std::unique_ptr<ZipMemberStream> stream_;
  uint64_t index_;
  int64_t size_;
  std::string zip_path_;
  std::string file_path_;
  std::shared_ptr<ZipArchive> archive_;
  bool closes_archive_;
};

// Opens the member that a zip member reference names, in an archive borrowed for the
// run. Fails with "invalid file path: %s" for a plain path or one that climbs out of its
// archive, and with "file %s not found in zip" when no member has the name.
base::Result<std::unique_ptr<ZipFileReader>> NewZipFileReader(const std::string& path);

// Opens a member of an archive that the caller keeps; closing the reader leaves the
// archive open for further members. A member text that climbs out of the archive is an
// invalid file path.
base::Result<std::unique_ptr<ZipFileReader>> NewZipFileReaderFromZipReader(
    std::shared_ptr<ZipArchive> archive, const std::string& member);

}  // namespace brendolax::platform
