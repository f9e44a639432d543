// The observer of one medium's upload, as the upload of one medium hands it to the upload
// service. It keeps the upload queue's screen current: the confirming step and the byte
// progress, which only the upload service knows, reach the queue's item before the inner
// observer (the hub) hears of them, so that whoever the hub tells finds the queue already
// showing it.
//
// Only what the upload service alone knows goes on to the inner observer: uploading,
// confirming and the byte progress. The service's processing, uploaded and error reports
// stop here: the upload of one medium announces processing itself, the end state once
// the medium is indexed, and its caller the failure of any step (the import's too), so
// that each state reaches the hub once and "uploaded" never comes before "indexing".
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
