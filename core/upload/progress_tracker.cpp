/*
 * Keeps a medium's progress as one sum over its files and passes it to an observer. A report
 * replaces its file's entry instead of adding to it, so a file sent again from 0 lowers the sum
 * and is not counted twice. The sums are made under the mutex and handed to the observer after it
 * is released.
 */
#include "core/upload/progress_tracker.h"

#include <algorithm>

namespace brendolax::upload {

ItemUploadProgressTracker::ItemUploadProgressTracker(int64_t media_id, int64_t total_bytes,
                                                     UploadObserver* observer)
    : media_id_(media_id), observer_(observer), total_bytes_(total_bytes) {
  Emit(0, total_bytes);
}

void ItemUploadProgressTracker::SetFileProgress(const std::string& key, int64_t uploaded,
                                                int64_t total) {
  uploaded = std::max<int64_t>(uploaded, 0);
  total = std::max<int64_t>(total, 0);
  if (total > 0) uploaded = std::min(uploaded, total);
  int64_t sum = 0;
  int64_t medium_total = 0;
  bool due = false;
  {
    std::lock_guard lock(mu_);
    file_totals_[key] = total;
    file_bytes_[key] = uploaded;
    for (const auto& [file, bytes] : file_bytes_) sum += bytes;
    if (total_bytes_ <= 0) {
      int64_t known = 0;
      for (const auto& [file, file_total] : file_totals_) known += file_total;
      total_bytes_ = known;
    }
    if (total_bytes_ > 0) sum = std::min(sum, total_bytes_);
    // The constructor has already reported 0, so a first report that leaves the sum at 0 is
    // dropped unless the file's total is 0.
    due = sum != last_emitted_ || total == 0;
    if (due) last_emitted_ = sum;
    medium_total = total_bytes_;
  }
  if (due) Emit(sum, medium_total);
}

void ItemUploadProgressTracker::Emit(int64_t uploaded, int64_t total) const {
  if (observer_) observer_->UploadProgress(media_id_, uploaded, total);
}

base::Result<size_t> CountingReader::Read(std::span<uint8_t> buffer) {
  base::Result<size_t> n = reader_.Read(buffer);
  if (n && *n > 0) {
    uploaded_ += static_cast<int64_t>(*n);
    if (on_progress_) on_progress_(uploaded_, total_);
  }
  return n;
}

}  // namespace brendolax::upload
