/*
 * Ties the life of an extracted copy to the reader on it. A non-null reader_ means that the source
 * still has to be released, and the destructor and Release() both go by it. Moving a source takes
 * its reader away, so the emptied one releases nothing when it is destroyed.
 */
#include "core/upload/upload_source.h"

#include "core/base/joined_error.h"
#include "core/upload/zip_staging.h"

namespace brendolax::upload {

UploadSource::UploadSource(media::ReadCloserWithSizePtr reader, std::string local_reference,
                           std::string staging_directory, std::optional<FileState> opened)
    : reader_(std::move(reader)),
      local_reference_(std::move(local_reference)),
      staging_directory_(std::move(staging_directory)),
      opened_(opened) {}

UploadSource::UploadSource(UploadSource&& other) noexcept
    : reader_(std::move(other.reader_)),
      local_reference_(std::move(other.local_reference_)),
      staging_directory_(std::move(other.staging_directory_)),
      opened_(other.opened_) {}

UploadSource::~UploadSource() {
  if (reader_) (void)Release();
}

base::Result<> UploadSource::Release() {
  if (!reader_) return base::Ok();
  base::Result<> released = reader_->Release();
  // Done even when the reader's release failed, so a second call returns Ok and the destructor
  // does not try again.
  reader_.reset();
  if (staging_directory_.empty()) return released;
  return base::JoinErrors(std::move(released), RemoveStagingDirectory(staging_directory_));
}

}  // namespace brendolax::upload
