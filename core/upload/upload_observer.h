// What the upload of one medium reports, step by step, to whoever follows it (the upload
// queue of a shell, the command line's progress lines). Calls come on the uploading
// threads, several at once for the files of one medium; an observer guards its own state.
#pragma once

#include <cstdint>

#include "core/base/error.h"

namespace brendolax::upload {

class UploadObserver {
 public:
  virtual ~UploadObserver() = default;
  virtual void Confirming(int64_t media_id) = 0;
  virtual void Error(int64_t media_id, const base::Error& error) = 0;
  virtual void Processing(int64_t media_id) = 0;
  virtual void UploadProgress(int64_t media_id, int64_t uploaded_bytes, int64_t total_bytes) = 0;
  virtual void Uploaded(int64_t media_id) = 0;
  virtual void Uploading(int64_t media_id) = 0;
};

}  // namespace brendolax::upload
