/*
 * Passes upload callbacks on to an inner observer and, for confirming and progress, tells the
 * upload queue first, so the queue has the change by the time the inner observer runs. Either
 * pointer may be null; that side is then skipped. The other callbacks leave the queue as it is.
 */
#include "core/host/upload_observer.h"

namespace brendolax::host {

void UploadViewModelObserver::Confirming(int64_t media_id) {
  if (queue_) queue_->SetItemState(media_id, kUploadConfirmingState);
  if (inner_) inner_->Confirming(media_id);
}

void UploadViewModelObserver::Error(int64_t media_id, const base::Error &error) {
  if (inner_) inner_->Error(media_id, error);
}

void UploadViewModelObserver::Processing(int64_t media_id) {
  if (inner_) inner_->Processing(media_id);
}

void UploadViewModelObserver::UploadProgress(int64_t media_id, int64_t uploaded_bytes,
                                             int64_t total_bytes) {
  if (queue_) queue_->SetItemProgress(media_id, uploaded_bytes, total_bytes);
  if (inner_) inner_->UploadProgress(media_id, uploaded_bytes, total_bytes);
}

void UploadViewModelObserver::Uploaded(int64_t media_id) {
  if (inner_) inner_->Uploaded(media_id);
}

void UploadViewModelObserver::Uploading(int64_t media_id) {
  if (inner_) inner_->Uploading(media_id);
}

}  // namespace brendolax::host
