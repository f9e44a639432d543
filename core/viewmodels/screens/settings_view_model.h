// The settings screen ("settings"): the account, storage, media counts, pending uploads,
// connection and version; the backup, media and privacy toggles, one toggle per sync
// folder, the notifications; the logout button; the invite code with its QR image and the
// people who redeemed it.
//
// A change the user makes is applied to the state at once and then forwarded to the core
// through the SettingsDelegate. Forwards that need no answer run one at a time in the
// order of the changes, on the view model's worker (forward_queue.h); clicks run on
// threads of their own. Everything the core knows better comes in through the setters.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/viewmodels/screens/forward_queue.h"
#include "core/viewmodels/screens/settings_delegate.h"
#include "core/viewmodels/screens/settings_values.h"
#include "core/viewmodels/screens/translate.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

class SettingsViewModel {
 public:
  using Handler = viewmodels::ViewModel<SettingsState>::Handler;

  // `initial` as the core reads it from the repository and the stored settings.
  SettingsViewModel(Translate translate, SettingsValues initial);
  // Closes the view model.
  ~SettingsViewModel();
  SettingsViewModel(const SettingsViewModel&) = delete;
  SettingsViewModel& operator=(const SettingsViewModel&) = delete;

  int64_t SetHandler(Handler handler) { return vm_.SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  SettingsState Render() { return vm_.Render(); }
  void SetDelegate(std::shared_ptr<SettingsDelegate> delegate);
  // Waits for the clicks under way and for the forwards already made; later ones are
  // dropped.
  void Close() { vm_.Close(); }

  // A click starts on a thread of its own and answers at once; a toggle answers as
  // ToggleSetting does; no payload answers nothing.
  base::Result<> HandleAction(const SettingsAction& action);
  base::Result<> HandleEvent(const ToggleEvent& toggle) {
    return ToggleSetting(toggle.setting_id(), toggle.setting_value(),
                         toggle.settings_string_value());
  }
  // One of the eight setting ids, else a folder path ("notification.onThisDay" takes the
  // text, the others the flag). A folder toggle answers what the core says of it.
  base::Result<> ToggleSetting(std::string_view id, bool value, std::string_view text);
  // On the calling thread: "load_invite_code", "load_invite_qr_code" or "logout".
  void HandleClickedEvent(const ClickedEvent& click);
  void ResetLogoutLoading();

  // Setters of the core; each pushes one state. Texts from outside lose the bytes that
  // are not UTF-8.
  void SetAccountInfo(std::string_view email, std::string_view name, std::string_view support_token,
                      std::string_view account_id);
  void SetStorage(int64_t used, int64_t total);
  void SetMediaCounts(int64_t photos, int64_t videos, int64_t live_photos);
  void SetPendingUploads(int64_t count);
  void SetStorageAndMediaCounts(int64_t used, int64_t total, int64_t photos, int64_t videos,
                                int64_t live_photos);
  // Everything the core refreshes at once; the invite block is built anew (without QR
  // image) before the lock is taken.
  void RefreshAll(std::string_view email, std::string_view name, std::string_view support_token,
                  std::string_view account_id, int64_t used, int64_t total, int64_t photos,
                  int64_t videos, int64_t live_photos, std::string_view version);
  void SetVersion(std::string_view version);
  void SetConnectionType(std::string_view type);
  void SetBackupSettings(bool automatic, bool cellular, bool videos, bool photos, bool map);
  void SetAutomaticBackup(bool automatic);
  // Replaces the folder list.
  void SetEnabledDirectories(std::map<std::string, bool> folders);

 private:
  SettingsState RenderLocked() const;
  std::shared_ptr<SettingsDelegate> Delegate();
  std::shared_ptr<const InviteCode> LoadInviteCode(SettingsDelegate* delegate) const;
  void LoadInviteQRCode();
  void Logout();
  void SetAccountLocked(std::string_view email, std::string_view name,
                        std::string_view support_token, std::string_view account_id);
  void SetStorageLocked(int64_t used, int64_t total);
  void SetMediaCountsLocked(int64_t photos, int64_t videos, int64_t live_photos);

  viewmodels::ViewModel<SettingsState> vm_;
  ForwardQueue forwards_{vm_.tasks()};
  const Translate translate_;
  // Guarded by vm_'s lock.
  SettingsValues values_;
  bool logout_loading_ = false;
  std::shared_ptr<const InviteCode> invite_code_;
  std::shared_ptr<SettingsDelegate> delegate_;
};

}  // namespace brendolax::screens
