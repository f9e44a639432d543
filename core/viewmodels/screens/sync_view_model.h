// The one-line sync status ("sync"): what the backup does now (synchronising with the
// service, searching for new media, uploading, finished, or waiting and why), an icon, and
// the last sync error. Shells only receive its states; the core's sync and upload tasks,
// the connection setter and the folder scans set its values from their own threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/viewmodels/screens/translate.h"
#include "core/viewmodels/view_model.h"
#include "dtos.pb.h"

namespace brendolax::screens {

class SyncViewModel {
 public:
  using Handler = viewmodels::ViewModel<dto::SyncStateSnapshot>::Handler;

  // Finished, nothing pending, no connection type, no error. The DEBUG lines of the
  // setters go to `logger`.
  explicit SyncViewModel(Translate translate, base::Logger logger = base::DefaultLogger());

  int64_t SetHandler(Handler handler) { return vm_.SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  dto::SyncStateSnapshot Render() { return vm_.Render(); }

  // "wifi", "cellular" or "offline".
  void SetConnectionType(std::string_view type);
  // The media waiting for upload; the phase becomes "upload" unless it is "finished".
  void SetUploadProgress(int64_t pending_items);
  // "remote", "upload", "scanning" or "finished"; any other text shows an empty line.
  void SetSyncPhase(std::string_view phase);
  void SetPhaseAndProgress(std::string_view phase, int64_t pending_items);
  // Shows the error's text, or clears it for none. A cancelled run (an error that is or
  // wraps a context's cancellation) leaves the text shown as it is, and pushes nothing.
  void SetLastError(const std::optional<base::Error>& error);

 private:
  dto::SyncStateSnapshot RenderLocked() const;

  viewmodels::ViewModel<dto::SyncStateSnapshot> vm_;
  const Translate translate_;
  const base::Logger logger_;
  // Guarded by vm_'s lock.
  std::string phase_ = "finished";
  int64_t pending_items_ = 0;
  std::string connection_type_;
  std::string last_error_;
};

}  // namespace brendolax::screens
