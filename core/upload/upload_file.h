// The files of one medium as the photo and video uploads hand them to the transfer: how
// to open each one's plain bytes, where to send it, and what to call it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/media/read_closer_with_size.h"

namespace brendolax::upload {

struct UploadFile {
  // Opens the plain bytes; called once per transfer of the file.
  std::function<base::Result<media::ReadCloserWithSizePtr>()> open_source;
  std::string name;
  // The absolute upload address the service gave: a grant for this one upload, so no log
  // line or error text carries its query.
  std::string url;
  // The sealed size (plain size plus 28); callers sum it into the medium's total.
  int64_t size = 0;
  std::string progress_key;
  bool use_xxh3_checksum_header = false;
  // The object key under which the service stores the file and its checksum is returned.
  std::string s3_key;

  // The key the file's progress is counted under: the progress key, else the name, else
  // the address.
  const std::string& ProgressKey() const;
  // "UploadFile{Name: %s, Url: %s}", the address without its query.
  std::string String() const;
};

struct UploadFiles {
  std::vector<UploadFile> files;

  int64_t TotalSize() const;
};

}  // namespace brendolax::upload
