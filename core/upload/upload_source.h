// The file of a waiting medium, opened for its import and upload: a reader of the file as
// it was found, and the path it can be opened under by name. A medium inside a zip
// archive is extracted into a staging folder first; releasing the source removes that
// folder with the copy. A source is released once, on every way out; one that is
// dropped unreleased releases itself.
#pragma once

#include <optional>
#include <string>

#include "core/base/error.h"
#include "core/media/read_closer_with_size.h"
#include "core/upload/file_state.h"

namespace brendolax::upload {

class UploadSource {
 public:
  // `staging_directory` is empty unless `local_reference` is an extracted copy inside it.
  // `opened` is the state of the file read just before `reader` was opened: none for an
  // extracted copy, which nothing else writes.
  UploadSource(media::ReadCloserWithSizePtr reader, std::string local_reference,
               std::string staging_directory, std::optional<FileState> opened = std::nullopt);
  UploadSource(UploadSource&& other) noexcept;
  UploadSource& operator=(UploadSource&&) = delete;
  ~UploadSource();

  media::ReadCloserWithSize& Reader() { return *reader_; }
  // The medium's reference itself, or the extracted copy's path.
  const std::string& LocalReference() const { return local_reference_; }
  const std::string& StagingDirectory() const { return staging_directory_; }
  const std::optional<FileState>& Opened() const { return opened_; }

  // Releases the reader, then removes the staging folder; both failures are reported.
  base::Result<> Release();

 private:
  media::ReadCloserWithSizePtr reader_;
  std::string local_reference_;
  std::string staging_directory_;
  std::optional<FileState> opened_;
};

}  // namespace brendolax::upload
