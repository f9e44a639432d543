/*
 * Keeps the phase, the pending count, the connection type and the last error under vm_'s lock, and
 * composes the status line from them at render time. The setters store values and leave the
 * wording to RenderLocked, so the connection type may arrive before or after the phase it
 * explains. The error is independent of the phase and stays until SetLastError clears or replaces
 * it.
 */
#include "core/viewmodels/screens/sync_view_model.h"

#include <utility>

#include "core/base/context.h"
#include "core/base/unicode.h"
#include "core/viewmodels/screens/fill_template.h"
#include "core/viewmodels/screens/mutate.h"

namespace brendolax::screens {

SyncViewModel::SyncViewModel(Translate translate, base::Logger logger)
    : vm_([this] { return RenderLocked(); }),
      translate_(std::move(translate)),
      logger_(std::move(logger)) {}

dto::SyncStateSnapshot SyncViewModel::RenderLocked() const {
  dto::SyncStateSnapshot s;
  s.set_remotesyncinprogress(phase_ == "remote");
  auto show = [&](std::string_view key, dto::SyncIcon icon) {
    s.set_message(translate_(key));
    s.set_icon(icon);
  };
  auto show_count = [&](std::string_view key, dto::SyncIcon icon) {
    s.set_message(FillTemplate(translate_(key), {pending_items_}));
    s.set_icon(icon);
  };
  // The connection type counts only when the phase is finished with items pending. 3 items on
  // "cellular" then give the cellular text with 3, while a type other than "offline" and
  // "cellular", also an empty one, gets the plain waiting text. An unknown phase matches no branch
  // and leaves message and icon unset.
  if (phase_ == "remote") {
    show("sync.remote", dto::SYNC_ICON_WAITING);
  } else if (phase_ == "upload") {
    show_count("sync.uploading", dto::SYNC_ICON_IN_PROGRESS);
  } else if (phase_ == "scanning") {
    show("sync.scanning", dto::SYNC_ICON_IN_PROGRESS);
  } else if (phase_ == "finished" && pending_items_ <= 0) {
    show("sync.finished", dto::SYNC_ICON_FINISHED);
  } else if (phase_ == "finished" && connection_type_ == "offline") {
    show_count("sync.waiting.offline", dto::SYNC_ICON_WAITING);
  } else if (phase_ == "finished" && connection_type_ == "cellular") {
    show_count("sync.waiting.cellular", dto::SYNC_ICON_WAITING);
  } else if (phase_ == "finished") {
    show_count("sync.waiting", dto::SYNC_ICON_WAITING);
  }
  if (!last_error_.empty()) {
    s.set_last_error(FillTemplate(translate_("sync.last_error"), {last_error_}));
  }
  return s;
}

void SyncViewModel::SetConnectionType(std::string_view type) {
  Mutate(vm_, [&] { connection_type_ = type; });
}

void SyncViewModel::SetUploadProgress(int64_t pending_items) {
  logger_.Debug("SetUploadProgress pendingItems: " + std::to_string(pending_items));
  Mutate(vm_, [&] {
    // While finished, a count above 0 just turns the line into a waiting one; leaving that phase
    // takes SetSyncPhase or SetPhaseAndProgress.
    if (phase_ != "finished") phase_ = "upload";
    pending_items_ = pending_items;
  });
}

void SyncViewModel::SetSyncPhase(std::string_view phase) {
  logger_.Debug("SetSyncPhase phase: " + std::string(phase));
  Mutate(vm_, [&] { phase_ = phase; });
}

void SyncViewModel::SetPhaseAndProgress(std::string_view phase, int64_t pending_items) {
  logger_.Debug("SetPhaseAndProgress phase: " + std::string(phase) +
                " pendingItems: " + std::to_string(pending_items));
  // Both values change in one step, so no state shows the new phase with the old count.
  Mutate(vm_, [&] {
    phase_ = phase;
    pending_items_ = pending_items;
  });
}

void SyncViewModel::SetLastError(const std::optional<base::Error>& error) {
  if (error && error->Is(base::ErrCanceled())) return;
  // An error may quote a file name that is not UTF-8.
  std::string text = error ? base::ValidUtf8(error->Message()) : "";
  Mutate(vm_, [&] { last_error_ = std::move(text); });
}

}  // namespace brendolax::screens
