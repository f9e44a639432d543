// The first sync after a login on a phone: the library pulled from the service
// (nothing pushed), then the device's media read page by page from the host
// and taken in, and the onboarding marked done so that later starts open the
// main grid, whatever failed on the way. The device stays awake meanwhile.
// Hosts without device pages (the desktop, the command line) run only the
// remote part.
//
// A page with a count of 0 ends the listing. So does a page whose next cursor
// is empty or the one it was asked with: asking again could only give the same
// page, and the loop would never end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/intake/media_intake.h"
#include "core/intake/sync_screens.h"
#include "core/platform/platform.h"
#include "core/viewmodels/screens/app_view_model.h"
#include "core/viewmodels/screens/onboarding_view_model.h"
#include "platform.pb.h"

namespace brendolax::intake {

// One page of the device's media from a cursor; none where the host has no
// device pages.
using MediaPages =
    std::function<base::Result<std::optional<::platform::LocalMediaItems>>(const std::string&)>;

// The pages of an "android" or "iOS" host; other hosts answer none. The host
// must outlive the function.
MediaPages HostMediaPages(platform::Platform& host, std::string platform_name);

// What the first sync shows while it runs.
class FirstSyncProgress {
 public:
  virtual ~FirstSyncProgress() = default;
  virtual void SetWakeLockActive(bool active) = 0;
  // The onboarding's stages back to their defaults; the sync line's error gone.
  virtual void Reset() = 0;
  virtual void SetStageInProgress(std::string_view id) = 0;
  virtual void SetStageCount(std::string_view id, int32_t count) = 0;
  virtual void SetStageDone(std::string_view id, int32_t count) = 0;
  // The screen the remote part reports its stages to; may be null.
  virtual std::shared_ptr<screens::OnboardingViewModel> Onboarding() = 0;
};

// The progress on the host's view models, each skipped until the host hands
// it over.
class FirstSyncScreens final : public FirstSyncProgress {
 public:
  // `sync` must outlive the screens.
  explicit FirstSyncScreens(const SyncScreens& sync) : sync_(sync) {}
  void Set(std::shared_ptr<screens::AppViewModel> app,
           std::shared_ptr<screens::OnboardingViewModel> onboarding);

  void SetWakeLockActive(bool active) override;
  void Reset() override;
  void SetStageInProgress(std::string_view id) override;
  void SetStageCount(std::string_view id, int32_t count) override;
  void SetStageDone(std::string_view id, int32_t count) override;
  std::shared_ptr<screens::OnboardingViewModel> Onboarding() override;

 private:
  std::shared_ptr<screens::AppViewModel> App();

  const SyncScreens& sync_;
  mutable std::mutex mu_;
  std::shared_ptr<screens::AppViewModel> app_;
  std::shared_ptr<screens::OnboardingViewModel> onboarding_;
};

// What a first sync works with.
struct FirstSyncServices {
  // The remote sync of a first sync (nothing pushed), reporting to the screen.
  std::function<void(const base::Context&, screens::OnboardingViewModel*)> remote_sync;
  MediaPages pages;
  MediaIntake& intake;
  std::shared_ptr<db::Repo> repo;
  FirstSyncProgress& progress;
  // Logs the user out when the service rejected the stored login meanwhile.
  std::function<void()> handle_session_invalidation;
  // Each item's intake runs under a child of this context, not of the run's:
  // an ended run still takes in the page it has.
  base::Context background;
  base::Logger logger;
};

class FirstSync {
 public:
  explicit FirstSync(FirstSyncServices services) : p_(std::move(services)) {}

  // On the caller's thread; returns when the first sync has ended. A stop
  // inside it travels on, after the wake lock is off again.
  void Run(const base::Context& ctx);

 private:
  // The device's media taken in; the number of items handled.
  int32_t Import();
  void TakeIn(const ::platform::LocalMediaItems& page, int32_t& handled);

  FirstSyncServices p_;
};

}  // namespace brendolax::intake
