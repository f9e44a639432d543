/*
 * Gives an upload its progress key and log text, and a set of uploads its total size.
 */
#include "core/upload/upload_file.h"

#include "core/base/format.h"
#include "core/upload/upload_client.h"

namespace brendolax::upload {

// The reference points into this UploadFile and must not outlive it.
const std::string& UploadFile::ProgressKey() const {
  if (!progress_key.empty()) return progress_key;
  if (!name.empty()) return name;
  return url;
}

std::string UploadFile::String() const {
  return base::Sprintf("UploadFile{Name: %s, Url: %s}", name, AddressWithoutQuery(url));
}

int64_t UploadFiles::TotalSize() const {
  int64_t total = 0;
  for (const UploadFile& file : files) total += file.size;
  return total;
}

}  // namespace brendolax::upload
