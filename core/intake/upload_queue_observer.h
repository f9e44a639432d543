// The observer of one medium's upload that also keeps the upload queue's screen
// current: the confirming step and the byte progress, which only the upload service
// knows, reach the queue's item before the inner observer (the hub) hears of them, so
// that whoever the hub tells finds the queue already showing it. Every report is passed
// on unchanged; nothing is filtered or delayed here (the queue throttles its own
// states).
#pragma once

#include <memory>

#include "core/upload/upload_observer.h"
#include "core/viewmodels/screens/upload_view_model.h"

namespace brendolax::intake {

class UploadQueueObserver final : public upload::UploadObserver {
 public:
  // `inner` must outlive the observer; without a queue only `inner` hears.
  UploadQueueObserver(upload::UploadObserver& inner,
                      std::shared_ptr<screens::UploadViewModel> queue)
      : inner_(inner), queue_(std::move(queue)) {}

  void Confirming(int64_t media_id) override;
  void Error(int64_t media_id, const base::Error& error) override;
  void Processing(int64_t media_id) override;
  void UploadProgress(int64_t media_id, int64_t uploaded_bytes, int64_t total_bytes) override;
  void Uploaded(int64_t media_id) override;
  void Uploading(int64_t media_id) override;

 private:
  upload::UploadObserver& inner_;
  const std::shared_ptr<screens::UploadViewModel> queue_;
};

}  // namespace brendolax::intake
