/*
 * Holds the settings screen's values under one lock and pushes a newly rendered state after a
 * change. A user's toggle is written to the values first and then reported to the delegate, either
 * through the forward queue or directly on the calling thread once the lock is released. Clicks
 * load the invite block, fetch its QR image or start a logout. Values coming from the core enter
 * through setters that change the fields under the lock and push one state.
 */
#include "core/viewmodels/screens/settings_view_model.h"

#include <algorithm>
#include <utility>

#include "core/base/unicode.h"
#include "core/viewmodels/screens/invite_block.h"
#include "core/viewmodels/screens/mutate.h"
#include "core/viewmodels/screens/settings_render.h"

namespace brendolax::screens {
namespace {

// How the core hears of a flag toggle.
enum class Forward { kSetting, kAutomaticBackup, kSyncOnboardingDone, kCellularBackup };

// One row per flag setting. The member pointer lets ToggleSetting write whichever flag the id
// names with a single statement, so a new flag needs a row here and a toggle in
// RenderSettingsState.
struct FlagToggle {
  std::string_view id;
  bool SettingsValues::*field;
  Forward forward;
};

// A folder whose path equals one of these ids cannot be toggled as a folder.
constexpr FlagToggle kFlagToggles[] = {
    {"showMap", &SettingsValues::map_enabled, Forward::kSetting},
    {"backupMode", &SettingsValues::automatic_backup, Forward::kAutomaticBackup},
    {"backupCamera", &SettingsValues::photos_enabled, Forward::kSetting},
    {"backupVideos", &SettingsValues::videos_enabled, Forward::kSetting},
    {"backupCellular", &SettingsValues::cellular_backup, Forward::kCellularBackup},
    {"syncOnboardingDone", &SettingsValues::sync_onboarding_done, Forward::kSyncOnboardingDone},
    {"notification.backup", &SettingsValues::backup_notifications, Forward::kSetting},
};
// Kept out of the table because this setting takes the text of the toggle, not a bool.
constexpr std::string_view kNotificationTimeId = "notification.onThisDay";

}  // namespace

// The render callback reads members that are initialised after vm_, so it must not run before
// construction is complete.
SettingsViewModel::SettingsViewModel(Translate translate, SettingsValues initial)
    : vm_([this] { return RenderLocked(); }),
      translate_(std::move(translate)),
      values_(std::move(initial)) {}

// Closing comes first because click tasks and the render callback use `this`; they must be
// finished before the members go away.
SettingsViewModel::~SettingsViewModel() { Close(); }

// Calls already under way hold their own pointer to the previous delegate and finish with it.
void SettingsViewModel::SetDelegate(std::shared_ptr<SettingsDelegate> delegate) {
  auto lock = vm_.Lock();
  delegate_ = std::move(delegate);
}

// Hands out a shared copy, so the delegate stays alive during a call made without the lock, even
// if SetDelegate replaces it meanwhile.
std::shared_ptr<SettingsDelegate> SettingsViewModel::Delegate() {
  auto lock = vm_.Lock();
  return delegate_;
}

// The caller holds vm_'s lock, since the fields read here are guarded by it.
SettingsState SettingsViewModel::RenderLocked() const {
  return RenderSettingsState(values_, logout_loading_, invite_code_.get(), translate_);
}

base::Result<> SettingsViewModel::HandleAction(const SettingsAction& action) {
  if (action.has_toggle()) return HandleEvent(action.toggle());
  if (action.has_click()) {
    // The click is copied into the task, because the action belongs to the caller and may be gone
    // when the task runs.
    vm_.tasks().Go(
        [this, click = action.click()](const base::Context&) { HandleClickedEvent(click); });
  }
  return base::Ok();
}

base::Result<> SettingsViewModel::ToggleSetting(std::string_view id, bool value,
                                                std::string_view text) {
  auto lock = vm_.Lock();
  // A copy of its own, since the folder and cellular branches call the delegate after the lock has
  // been given up.
  const std::shared_ptr<SettingsDelegate> delegate = delegate_;
  // Forwards are posted while the lock is held, so the core hears of them in the order
  // the changes were made.
  auto post = [&](std::function<void(SettingsDelegate&)> forward) {
    // The queued closure shares ownership of the delegate, which keeps it alive until the forward
    // has run. Without a delegate the change shows on the screen and is reported to nobody.
    if (delegate) forwards_.Post([delegate, forward = std::move(forward)] { forward(*delegate); });
  };

  if (id == kNotificationTimeId) {
    values_.notification_time_on_this_day = text;
    // The text is copied because the view may not outlive this call, while the forward runs later.
    post([time = std::string(text)](SettingsDelegate& d) { d.NotificationTimeChanged(time); });
    vm_.NotifyChange(std::move(lock));
    return base::Ok();
  }
  const auto* toggle = std::ranges::find(kFlagToggles, id, &FlagToggle::id);
  // An id that is not in the table counts as a folder path, so a mistyped setting id would appear
  // as a new folder.
  if (toggle == std::ranges::end(kFlagToggles)) {
    const std::string path(id);
    values_.enabled_folders.insert_or_assign(path, value);
    vm_.NotifyChange(std::move(lock));
    // Called after the state was pushed and without the lock, so the core may take its time or
    // call back into the view model. An error is passed on to the caller but does not undo the
    // toggle: the folder keeps its new value in the list.
    return delegate ? delegate->FolderChanged(path, value) : base::Ok();
  }

  values_.*(toggle->field) = value;
  switch (toggle->forward) {
    case Forward::kSetting:
      post([id = std::string(id), value](SettingsDelegate& d) { d.SettingChanged(id, value); });
      break;
    case Forward::kAutomaticBackup:
      post([value](SettingsDelegate& d) { d.AutomaticBackupChanged(value); });
      break;
    case Forward::kSyncOnboardingDone:
      post([value](SettingsDelegate& d) { d.SyncOnboardingDoneChanged(value); });
      break;
    case Forward::kCellularBackup:
      // This case pushes the state itself and returns, because the direct call must come after the
      // push and without the lock. The lock is moved away here, so the shared push below must not
      // be reached.
      vm_.NotifyChange(std::move(lock));
      if (delegate) delegate->CellularBackupChanged(value);
      return base::Ok();
  }
  vm_.NotifyChange(std::move(lock));
  return base::Ok();
}

// Ids other than these three do nothing.
void SettingsViewModel::HandleClickedEvent(const ClickedEvent& click) {
  if (click.id() == "load_invite_code") {
    const std::shared_ptr<SettingsDelegate> delegate = Delegate();
    // Loaded without the lock, since the delegate may be slow; the lock is then taken just for the
    // swap. A null result removes the block from the screen.
    std::shared_ptr<const InviteCode> block = LoadInviteCode(delegate.get());
    Mutate(vm_, [&] { invite_code_ = std::move(block); });
  } else if (click.id() == "load_invite_qr_code") {
    LoadInviteQRCode();
  } else if (click.id() == "logout") {
    Logout();
  }
}

std::shared_ptr<const InviteCode> SettingsViewModel::LoadInviteCode(
    SettingsDelegate* delegate) const {
  if (!delegate) return nullptr;
  const std::optional<InviteCodeData> data = delegate->GetInviteCode();
  return data ? BuildInviteBlock(*data, translate_) : nullptr;
}

// Works in three steps: take the address and delegate under the lock, ask for the image without
// it, then lock again and store the image if the block still has the same address.
void SettingsViewModel::LoadInviteQRCode() {
  auto lock = vm_.Lock();
  // Nothing to fetch without a block or a delegate, or when the block has its image already. The
  // unchanged state is still pushed once.
  if (!invite_code_ || !invite_code_->qr_code().empty() || !delegate_) {
    return vm_.NotifyChange(std::move(lock));
  }
  const std::string url = invite_code_->url();
  const std::shared_ptr<SettingsDelegate> delegate = delegate_;
  vm_.NotifyChange(std::move(lock));

  std::string image = delegate->GetInviteQRCode(url);
  // An empty image means failure. The block stays without one, so a later click asks again.
  if (image.empty()) return;
  lock = vm_.Lock();
  // A block replaced meanwhile by one for another address does not get this image.
  if (invite_code_ && invite_code_->url() == url) {
    // The block is shared and const, so a copy gets the image and replaces it; a holder of the old
    // pointer sees no change.
    auto with_image = std::make_shared<InviteCode>(*invite_code_);
    with_image->set_qr_code(std::move(image));
    invite_code_ = std::move(with_image);
  }
  vm_.NotifyChange(std::move(lock));
}

// The flag stays set until ResetLogoutLoading is called, also when there is no delegate to ask for
// the logout.
void SettingsViewModel::Logout() {
  auto lock = vm_.Lock();
  logout_loading_ = true;
  // Posted under the lock like the toggles, so the logout request queues behind the changes
  // forwarded before it.
  if (delegate_) forwards_.Post([delegate = delegate_] { delegate->LogoutRequested(); });
  vm_.NotifyChange(std::move(lock));
}

void SettingsViewModel::ResetLogoutLoading() {
  Mutate(vm_, [&] { logout_loading_ = false; });
}

// The methods ending in Locked expect the caller to hold vm_'s lock and push nothing themselves.
// That lets RefreshAll combine several of them into one state.
void SettingsViewModel::SetAccountLocked(std::string_view email, std::string_view name,
                                         std::string_view support_token,
                                         std::string_view account_id) {
  values_.email = base::ValidUtf8(email);
  values_.name = base::ValidUtf8(name);
  values_.support_token = base::ValidUtf8(support_token);
  values_.account_id = base::ValidUtf8(account_id);
}

void SettingsViewModel::SetStorageLocked(int64_t used, int64_t total) {
  values_.storage_used = used;
  values_.total_storage = total;
}

void SettingsViewModel::SetMediaCountsLocked(int64_t photos, int64_t videos, int64_t live_photos) {
  values_.photos_count = photos;
  values_.videos_count = videos;
  values_.live_photos_count = live_photos;
}

void SettingsViewModel::SetAccountInfo(std::string_view email, std::string_view name,
                                       std::string_view support_token,
                                       std::string_view account_id) {
  Mutate(vm_, [&] { SetAccountLocked(email, name, support_token, account_id); });
}

void SettingsViewModel::SetStorage(int64_t used, int64_t total) {
  Mutate(vm_, [&] { SetStorageLocked(used, total); });
}

void SettingsViewModel::SetMediaCounts(int64_t photos, int64_t videos, int64_t live_photos) {
  Mutate(vm_, [&] { SetMediaCountsLocked(photos, videos, live_photos); });
}

void SettingsViewModel::SetPendingUploads(int64_t count) {
  Mutate(vm_, [&] { values_.pending_uploads = count; });
}

void SettingsViewModel::SetStorageAndMediaCounts(int64_t used, int64_t total, int64_t photos,
                                                 int64_t videos, int64_t live_photos) {
  // One change for both groups, so no state is pushed with new storage figures beside old counts.
  Mutate(vm_, [&] {
    SetStorageLocked(used, total);
    SetMediaCountsLocked(photos, videos, live_photos);
  });
}

void SettingsViewModel::RefreshAll(std::string_view email, std::string_view name,
                                   std::string_view support_token, std::string_view account_id,
                                   int64_t used, int64_t total, int64_t photos, int64_t videos,
                                   int64_t live_photos, std::string_view version) {
  // The invite block is built before the lock is taken: the delegate may ask the service.
  const std::shared_ptr<SettingsDelegate> delegate = Delegate();
  // Without a delegate or invite data this is null, and the refresh then removes a block shown
  // before.
  std::shared_ptr<const InviteCode> block = LoadInviteCode(delegate.get());
  Mutate(vm_, [&] {
    SetAccountLocked(email, name, support_token, account_id);
    SetStorageLocked(used, total);
    SetMediaCountsLocked(photos, videos, live_photos);
    values_.version = base::ValidUtf8(version);
    invite_code_ = std::move(block);
  });
}

void SettingsViewModel::SetVersion(std::string_view version) {
  Mutate(vm_, [&] { values_.version = base::ValidUtf8(version); });
}

void SettingsViewModel::SetConnectionType(std::string_view type) {
  Mutate(vm_, [&] { values_.connection_type = base::ValidUtf8(type); });
}

// Sets the flags without telling the delegate, unlike a user's toggle.
void SettingsViewModel::SetBackupSettings(bool automatic, bool cellular, bool videos, bool photos,
                                          bool map) {
  Mutate(vm_, [&] {
    values_.automatic_backup = automatic;
    values_.cellular_backup = cellular;
    values_.videos_enabled = videos;
    values_.photos_enabled = photos;
    values_.map_enabled = map;
  });
}

void SettingsViewModel::SetAutomaticBackup(bool automatic) {
  Mutate(vm_, [&] { values_.automatic_backup = automatic; });
}

// Folders missing from the new map disappear, including those added by a toggle. Paths are kept as
// they come, and their invalid bytes are dropped when the state is rendered.
void SettingsViewModel::SetEnabledDirectories(std::map<std::string, bool> folders) {
  Mutate(vm_, [&] { values_.enabled_folders = std::move(folders); });
}

}  // namespace brendolax::screens
