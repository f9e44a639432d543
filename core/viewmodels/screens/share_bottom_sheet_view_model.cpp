/*
 * Turns the shell's events and the core's answers into one set of fields under vm_'s lock, from
 * which RenderLocked builds the state to push. A link share goes out through Submit, which leaves
 * the sheet loading until SetResult or SetError arrives. A native share runs to its end inside
 * PrepareNativeShare, on the caller's thread, and pushes states on the way. Both paths copy the
 * delegate under the lock and call it after the lock is given up.
 */
#include "core/viewmodels/screens/share_bottom_sheet_view_model.h"

#include <utility>

#include "core/base/unicode.h"
#include "core/base/unicode_text.h"
#include "core/viewmodels/screens/fill_template.h"
#include "core/viewmodels/screens/mutate.h"
#include "core/viewmodels/screens/share_expiry.h"

namespace brendolax::screens {

// RenderLocked reads fields that are declared after vm_ and so built after it; the lambda must not
// run before the constructor is done.
ShareBottomSheetViewModel::ShareBottomSheetViewModel(Translate translate, FormatDate format_date,
                                                     SelectedIds selected, base::Clock& clock)
    : vm_([this] { return RenderLocked(); }),
      translate_(std::move(translate)),
      format_date_(std::move(format_date)),
      selected_(std::move(selected)),
      clock_(clock) {}

void ShareBottomSheetViewModel::SetDelegate(std::shared_ptr<ShareBottomSheetDelegate> delegate) {
  auto lock = vm_.Lock();
  delegate_ = std::move(delegate);
}

void ShareBottomSheetViewModel::HandleEvent(const ShareBottomSheetEvent& event) {
  switch (event.payload_case()) {
    case ShareBottomSheetEvent::kReset:
      return Reset();
    case ShareBottomSheetEvent::kNameChanged:
      return Mutate(vm_, [&] { name_ = event.name_changed(); });
    case ShareBottomSheetEvent::kValidUntilChangedMs:
      return SetValidUntil(event.valid_until_changed_ms());
    case ShareBottomSheetEvent::kToggleChanged:
      return Mutate(vm_, [&] {
        // Any toggle but UPLOAD lands in metadata_, so a further toggle needs a case of its own
        // here.
        const ShareBottomSheetToggleChanged& toggle = event.toggle_changed();
        (toggle.toggle() == SHARE_BOTTOM_SHEET_TOGGLE_UPLOAD ? upload_ : metadata_) =
            toggle.value();
      });
    case ShareBottomSheetEvent::kSubmitCollectionId:
      return Submit(event.submit_collection_id());
    case ShareBottomSheetEvent::kNativeShareRepresentation:
      return PrepareNativeShare(event.native_share_representation());
    case ShareBottomSheetEvent::PAYLOAD_NOT_SET:
      return;
  }
}

void ShareBottomSheetViewModel::Reset() {
  // One reading of the clock serves both the name and the expiry, so midnight cannot fall between
  // them: 15 March 2026 gives that date in the name and 14 April as the expiry.
  const base::Time now = clock_.Now();
  std::string name =
      base::ValidUtf8(FillTemplate(translate_("share.default_name"), {format_date_(now.Local())}));
  const base::Time valid_until = ShareExpiryAfterDays(now, kShareDefaultValidDays);
  Mutate(vm_, [&] {
    phase_ = SHARE_BOTTOM_SHEET_PHASE_FORM;
    name_ = std::move(name);
    valid_until_ = valid_until;
    upload_ = false;
    metadata_ = false;
    link_.clear();
    link_display_.clear();
    qr_code_.clear();
    error_message_.clear();
    native_files_.clear();
    native_share_prepared_count_ = -1;
  });
}

void ShareBottomSheetViewModel::SetValidUntil(int64_t millis) {
  Mutate(vm_, [&] {
    // 0 stands for no expiry, as in RenderLocked. A time already past is stored too; Submit is
    // what compares it with the clock.
    if (millis == 0) {
      valid_until_.reset();
    } else {
      valid_until_ = TimeFromUnixMillis(millis);
    }
  });
}

void ShareBottomSheetViewModel::Submit(int64_t collection_id) {
  ShareBottomSheetCreateRequest request{.collection_id = collection_id};
  std::shared_ptr<ShareBottomSheetDelegate> delegate;
  {
    auto lock = vm_.Lock();
    request.name = name_;
    // Called with the lock held, which fixes the lock order: the selection function must not call
    // back into this view model.
    if (collection_id == 0 && selected_) request.selected_ids = selected_();
    request.allow_uploads = upload_;
    request.include_meta = metadata_;
    const base::Time now = clock_.Now();
    std::string_view refusal;
    // Trimming serves the check alone: a name of nothing but spaces is refused, while "  Rome " is
    // sent with its spaces. A collection's share may go without a name.
    if (collection_id == 0 && base::TrimUnicodeSpace(name_).empty()) {
      refusal = "share.error.empty_name";
    } else if (!valid_until_ || now > *valid_until_) {
      // A link without an expiry would be valid until a time long past.
      refusal = "share.error.empty_date";
    }
    if (!refusal.empty()) {
      error_message_ = base::ValidUtf8(translate_(refusal));
      return vm_.NotifyChange(std::move(lock));
    }
    // The optional holds a value here, as the check above returned otherwise. The delegate gets a
    // duration, not a date: 90 seconds ahead become 1 minute.
    request.valid_minutes = ShareValidMinutes(now, *valid_until_);
    phase_ = SHARE_BOTTOM_SHEET_PHASE_LOADING;
    native_share_prepared_count_ = -1;
    link_.clear();
    link_display_.clear();
    qr_code_.clear();
    error_message_.clear();
    // The copy keeps the delegate alive through the call below even if SetDelegate replaces it
    // meanwhile.
    delegate = delegate_;
    vm_.NotifyChange(std::move(lock));
  }
  if (!delegate) return;
  if (collection_id == 0) {
    delegate->CreateAdHocShare(request);
  } else {
    delegate->CreateCollectionShare(request);
  }
}

void ShareBottomSheetViewModel::PrepareNativeShare(const std::string& representation) {
  const std::vector<int64_t> ids = selected_ ? selected_() : std::vector<int64_t>{};
  std::shared_ptr<ShareBottomSheetDelegate> delegate;
  {
    auto lock = vm_.Lock();
    delegate = delegate_;
    // Returns before a field changes, so nothing is pushed and the sheet does not start loading.
    if (ids.empty() || !delegate) return;
    phase_ = SHARE_BOTTOM_SHEET_PHASE_LOADING;
    native_share_prepared_count_ = 0;
    native_files_.clear();
    error_message_.clear();
    vm_.NotifyChange(std::move(lock));
  }
  // The lock must be free here, because the progress callback takes it for each count. The
  // callback holds a bare `this`, so the view model has to outlive the call.
  base::Result<std::vector<ShareBottomSheetNativeFileData>> files = delegate->PrepareNativeShare(
      ids, representation,
      [this](int64_t done) { Mutate(vm_, [&] { native_share_prepared_count_ = done; }); });
  std::string failure = files ? "" : base::ValidUtf8(files.error().Message());
  Mutate(vm_, [&] {
    if (!files) {
      phase_ = SHARE_BOTTOM_SHEET_PHASE_RESULT;
      native_share_prepared_count_ = -1;
      error_message_ = std::move(failure);
      return;
    }
    // Rises on success alone, which lets a receiver tell a new set of files from the same state
    // pushed again.
    ++native_share_seq_;
    native_files_ = std::move(*files);
    for (ShareBottomSheetNativeFileData& file : native_files_)
      file.path = base::ValidUtf8(file.path);
    phase_ = SHARE_BOTTOM_SHEET_PHASE_FORM;
    native_share_prepared_count_ = static_cast<int64_t>(native_files_.size());
  });
}

// The two texts are made valid UTF-8 for the state, while the QR code is passed on byte for byte,
// as image data need not be UTF-8.
void ShareBottomSheetViewModel::SetResult(std::string_view link, std::string_view link_display,
                                          std::string qr_code) {
  std::string shown_link = base::ValidUtf8(link);
  std::string shown_display = base::ValidUtf8(link_display);
  Mutate(vm_, [&] {
    phase_ = SHARE_BOTTOM_SHEET_PHASE_RESULT;
    link_ = std::move(shown_link);
    link_display_ = std::move(shown_display);
    qr_code_ = std::move(qr_code);
    error_message_.clear();
  });
}

void ShareBottomSheetViewModel::SetError(std::string_view text) {
  std::string shown = base::ValidUtf8(text);
  Mutate(vm_, [&] {
    phase_ = SHARE_BOTTOM_SHEET_PHASE_RESULT;
    error_message_ = std::move(shown);
  });
}

ShareBottomSheetState ShareBottomSheetViewModel::RenderLocked() const {
  ShareBottomSheetState state;
  state.set_phase(phase_);
  state.set_name(name_);
  state.set_error_message(error_message_);
  state.set_valid_until_ms(valid_until_ ? valid_until_->UnixMilli() : 0);
  state.set_upload(upload_);
  state.set_metadata(metadata_);
  state.set_link(link_);
  state.set_link_display(link_display_);
  state.set_qr_code(qr_code_);
  state.set_native_share_seq(native_share_seq_);
  for (const ShareBottomSheetNativeFileData& file : native_files_) {
    ShareBottomSheetNativeFile& shown = *state.add_native_share_files();
    shown.set_path(file.path);
    shown.set_size(file.size);
  }
  state.set_native_share_prepared_count(native_share_prepared_count_);
  return state;
}

}  // namespace brendolax::screens
