// The view models an upload run keeps informed besides the sync line and the
// settings screen: the upload queue and the app's wake lock. The host hands
// them over once it has built them; until then every update skips the missing
// one.
#pragma once

#include <memory>
#include <mutex>

#include "core/viewmodels/screens/app_view_model.h"
#include "core/viewmodels/screens/upload_view_model.h"

namespace brendolax::intake {

class UploadScreens {
 public:
  void Set(std::shared_ptr<screens::UploadViewModel> upload,
           std::shared_ptr<screens::AppViewModel> app) {
    std::lock_guard lock(mu_);
    upload_ = std::move(upload);
    app_ = std::move(app);
  }
  std::shared_ptr<screens::UploadViewModel> upload() const {
    std::lock_guard lock(mu_);
    return upload_;
  }
  std::shared_ptr<screens::AppViewModel> app() const {
    std::lock_guard lock(mu_);
    return app_;
  }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<screens::UploadViewModel> upload_;
  std::shared_ptr<screens::AppViewModel> app_;
};

}  // namespace brendolax::intake
