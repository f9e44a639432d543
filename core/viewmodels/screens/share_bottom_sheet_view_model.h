// The bottom sheet in which the user shares media ("share_bottom_sheet"). It collects a
// share link's settings (name, expiry, whether receivers may upload, whether metadata
// goes along), submits them for the selected media or a whole collection and shows the
// link, its display form and its QR code; or it prepares the selected media as files for
// the platform's own share sheet, counting them as they are ready.
//
// Lock order: this view model's lock before the viewer's and the grid's, which the
// selection function takes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/clock.h"
#include "core/base/time.h"
#include "core/viewmodels/screens/share_bottom_sheet_delegate.h"
#include "core/viewmodels/screens/translate.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

// A new link lasts this long unless the user picks another expiry.
inline constexpr int kShareDefaultValidDays = 30;

class ShareBottomSheetViewModel {
 public:
  using Handler = viewmodels::ViewModel<ShareBottomSheetState>::Handler;
  // A date as "dd.mm.yyyy", as the translations write it.
  using FormatDate = std::function<std::string(const base::Time&)>;
  // The media the user has chosen: the viewer's medium when it asks to share it, else the
  // grid's selection. May be empty.
  using SelectedIds = std::function<std::vector<int64_t>()>;

  // In the form, with nothing prepared; the shell sends reset when it opens the sheet.
  ShareBottomSheetViewModel(Translate translate, FormatDate format_date, SelectedIds selected,
                            base::Clock& clock = base::SystemClock());

  int64_t SetHandler(Handler handler) { return vm_.SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  ShareBottomSheetState Render() { return vm_.Render(); }
  void SetDelegate(std::shared_ptr<ShareBottomSheetDelegate> delegate);

  // Handled on the calling thread; an event without payload is ignored.
  void HandleEvent(const ShareBottomSheetEvent& event);
  void SetResult(std::string_view link, std::string_view link_display, std::string qr_code);
  // Shows the text in place of a link; everything else stays.
  void SetError(std::string_view text);

 private:
  ShareBottomSheetState RenderLocked() const;
  void Reset();
  void SetValidUntil(int64_t millis);
  // A share of the selected media for collection id 0, else of the collection.
  void Submit(int64_t collection_id);
  void PrepareNativeShare(const std::string& representation);

  viewmodels::ViewModel<ShareBottomSheetState> vm_;
  const Translate translate_;
  const FormatDate format_date_;
  const SelectedIds selected_;
  base::Clock& clock_;
  // Guarded by vm_'s lock.
  ::ShareBottomSheetPhase phase_ = SHARE_BOTTOM_SHEET_PHASE_FORM;
  std::string name_;
  std::optional<base::Time> valid_until_;
  bool upload_ = false;
  bool metadata_ = false;
  std::string link_;
  std::string link_display_;
  std::string qr_code_;
  std::string error_message_;
  int64_t native_share_seq_ = 0;  // finished preparations; never reset
  std::vector<ShareBottomSheetNativeFileData> native_files_;
  int64_t native_share_prepared_count_ = -1;  // -1: no preparation shown
  std::shared_ptr<ShareBottomSheetDelegate> delegate_;
};

}  // namespace brendolax::screens
