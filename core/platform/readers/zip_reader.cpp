/*
 * Opens single members of zip archives as readers, either from a path, with the archive borrowed
 * from the pool, or from an archive the caller holds. Both ways clean the name, look it up through
 * OpenNamed and keep the index found, which Reset uses to open the member again. What differs is
 * whether Close lets go of the archive.
 */
#include "core/platform/readers/zip_reader.h"

#include "core/base/format.h"
#include "core/platform/readers/zip_archive_pool.h"
#include "core/platform/readers/zip_path.h"

namespace brendolax::platform {

namespace {

struct OpenedMember {
  std::unique_ptr<ZipMemberStream> stream;
  uint64_t index;
  int64_t size;
};

base::Result<OpenedMember> OpenNamed(ZipArchive& archive, const std::string& name) {
  const std::optional<uint64_t> index = archive.Find(name);
  if (!index) return base::Errorf("file %s not found in zip", name);
  // The size is checked before the member is opened, so one with an impossible declared size fails
  // here and yields no stream.
  const int64_t size = BX_TRY(archive.CheckedSize(*index));
  return OpenedMember{BX_TRY(archive.OpenMember(*index)), *index, size};
}

}  // namespace

ZipFileReader::ZipFileReader(std::unique_ptr<ZipMemberStream> stream, uint64_t index, int64_t size,
                             std::string zip_path, std::string file_path,
                             std::shared_ptr<ZipArchive> archive, bool closes_archive)
    : stream_(std::move(stream)),
      index_(index),
      size_(size),
      zip_path_(std::move(zip_path)),
      file_path_(std::move(file_path)),
      archive_(std::move(archive)),
      closes_archive_(closes_archive) {}

base::Result<size_t> ZipFileReader::Read(std::span<uint8_t> buffer) {
  if (!stream_) return base::Errorf("read %s: file already closed", file_path_);
  return stream_->Read(buffer);
}

base::Result<> ZipFileReader::Close() {
  if (stream_) {
    // The stream holds the archive too: it goes, so that the archive can close.
    const base::Result<> closed = stream_->Close();
    // Dropped even when closing failed, so a second Close finds no stream and succeeds.
    stream_.reset();
    if (!closed) return closed;
  }
  // A reader over the caller's archive keeps its reference and can still be Reset after Close; one
  // that borrowed its archive then fails with "zip already closed".
  if (closes_archive_) archive_.reset();
  return base::Ok();
}

base::Result<> ZipFileReader::Release() {
  (void)Close();
  return base::Ok();
}

base::Result<> ZipFileReader::Reset() {
  if (stream_) BX_TRY(stream_->Close());
  if (!archive_) return base::Errorf("reset %s: zip already closed", file_path_);
  // The member found at the start, even where another has the same name.
  stream_ = BX_TRY(archive_->OpenMember(index_));
  return base::Ok();
}

base::Result<std::unique_ptr<ZipFileReader>> NewZipFileReader(const std::string& path) {
  const std::optional<ZipMemberPath> split = SplitZipPath(path);
  if (!split || split->escapes) return base::Errorf("invalid file path: %s", path);
  // A path that is just the archive gives an empty name, which goes on to the lookup like any
  // other.
  const std::string name = ZipMemberName(split->member);
  // Dropping the archive on a failure below hands it back.
  std::shared_ptr<ZipArchive> archive = BX_TRY(BorrowZipArchive(split->archive));
  OpenedMember opened = BX_TRY(OpenNamed(*archive, name));
  return std::unique_ptr<ZipFileReader>(new ZipFileReader(std::move(opened.stream), opened.index,
                                                          opened.size, split->archive, name,
                                                          std::move(archive), true));
}

base::Result<std::unique_ptr<ZipFileReader>> NewZipFileReaderFromZipReader(
    std::shared_ptr<ZipArchive> archive, const std::string& member) {
  if (!archive) return base::Error("zip reader is nil");
  const std::string name = ZipMemberName(member);
  // "", "." and "/" all clean to an empty name. Climbing is tested on `member`, since `name` no
  // longer shows it.
  if (name.empty() || ClimbsOutOfArchive(member)) {
    return base::Errorf("invalid file path: %s", member);
  }
  OpenedMember opened = BX_TRY(OpenNamed(*archive, name));
  return std::unique_ptr<ZipFileReader>(new ZipFileReader(
      std::move(opened.stream), opened.index, opened.size, "", name, std::move(archive), false));
}

}  // namespace brendolax::platform
