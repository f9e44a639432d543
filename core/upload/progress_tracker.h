// The progress of one medium's upload summed over its files, and the counting of one
// PUT's body as the HTTP client reads it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/base/io.h"
#include "core/upload/upload_observer.h"

namespace brendolax::upload {

// Bytes sent so far and the total of one file.
using ProgressFunc = std::function<void(int64_t uploaded, int64_t total)>;

class ItemUploadProgressTracker {
 public:
  // Reports (0, total) at once. A total of 0 or less is learned from the files' totals
  // the first time one reports. `observer` may be null.
  ItemUploadProgressTracker(int64_t media_id, int64_t total_bytes, UploadObserver* observer);

  // Called from the files' sending threads. Reports the sum over all files when it changed
  // (or when this file's total is 0), cut to the medium's total, outside the lock: reports
  // of different files may reach the observer out of the order their sums were taken.
  void SetFileProgress(const std::string& key, int64_t uploaded, int64_t total);

 private:
  void Emit(int64_t uploaded, int64_t total) const;

  const int64_t media_id_;
  UploadObserver* const observer_;
  std::mutex mu_;
  int64_t total_bytes_;
  std::map<std::string, int64_t> file_bytes_;
  std::map<std::string, int64_t> file_totals_;
  int64_t last_emitted_ = 0;
};

// Counts what is read through it and reports (read so far, total) after every read that
// gave bytes.
class CountingReader : public base::Reader {
 public:
  CountingReader(base::Reader& reader, int64_t total, ProgressFunc on_progress)
      : reader_(reader), total_(total), on_progress_(std::move(on_progress)) {}

  base::Result<size_t> Read(std::span<uint8_t> buffer) override;

 private:
  base::Reader& reader_;
  const int64_t total_;
  int64_t uploaded_ = 0;
  ProgressFunc on_progress_;
};

}  // namespace brendolax::upload
