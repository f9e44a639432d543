#include "core/intake/upload_queue_observer.h"

namespace brendolax::intake {

void UploadQueueObserver::Confirming(int64_t media_id) {
  // The queue shows one state while the service confirms and while the medium is indexed.
  if (queue_) queue_->SetItemState(media_id, screens::kUploadIndexing);
  inner_.Confirming(media_id);
}

void UploadQueueObserver::Error(int64_t, const base::Error&) {}

void UploadQueueObserver::Processing(int64_t) {}

void UploadQueueObserver::UploadProgress(int64_t media_id, int64_t uploaded_bytes,
                                         int64_t total_bytes) {
  if (queue_) queue_->SetItemProgress(media_id, uploaded_bytes, total_bytes);
  inner_.UploadProgress(media_id, uploaded_bytes, total_bytes);
}

void UploadQueueObserver::Uploaded(int64_t) {}

void UploadQueueObserver::Uploading(int64_t media_id) { inner_.Uploading(media_id); }

}  // namespace brendolax::intake
