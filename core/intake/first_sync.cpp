/*
 * Runs the first sync on the caller's thread: the remote part first, then a loop that fetches
 * device pages by cursor and hands each item to the intake. Run calls Import, which calls TakeIn
 * once for each page, and both work on one running count that the import stage shows.
 * FirstSyncScreens passes the progress on to the view models, which the host may replace
 * meanwhile. Import failures are logged and passed over, so they do not keep Run from marking the
 * onboarding done.
 */
#include "core/intake/first_sync.h"

#include "core/app/settings.h"
#include "core/base/scope_exit.h"
#include "core/intake/media_page.h"

namespace brendolax::intake {

namespace {

constexpr std::string_view kImportStage = "import";

template <class Phone>
base::Result<std::optional<::platform::LocalMediaItems>> PageOf(platform::Platform& host,
                                                                const std::string& cursor) {
  // The checked cast gives null when the host bears a phone's name but does not implement that
  // phone's interface; that becomes an error, not a crash.
  auto* phone = dynamic_cast<Phone*>(&host);
  if (phone == nullptr) return base::Error("the host lacks its device media pages");
  auto bytes = phone->LocalMediaItems(cursor);
  if (!bytes) return bytes.error();
  return BX_TRY(DecodeMediaPage(*bytes));
}

}  // namespace

MediaPages HostMediaPages(platform::Platform& host, std::string platform_name) {
  return
      [&host, name = std::move(platform_name)](
          const std::string& cursor) -> base::Result<std::optional<::platform::LocalMediaItems>> {
        if (name == "android") return PageOf<platform::AndroidPlatform>(host, cursor);
        if (name == "iOS") return PageOf<platform::IOSPlatform>(host, cursor);
        return std::nullopt;
      };
}

void FirstSyncScreens::Set(std::shared_ptr<screens::AppViewModel> app,
                           std::shared_ptr<screens::OnboardingViewModel> onboarding) {
  std::lock_guard lock(mu_);
  app_ = std::move(app);
  onboarding_ = std::move(onboarding);
}

std::shared_ptr<screens::AppViewModel> FirstSyncScreens::App() {
  std::lock_guard lock(mu_);
  return app_;
}

std::shared_ptr<screens::OnboardingViewModel> FirstSyncScreens::Onboarding() {
  std::lock_guard lock(mu_);
  return onboarding_;
}

void FirstSyncScreens::SetWakeLockActive(bool active) {
  // App() copies the pointer under the lock and releases the lock before the call. The copy keeps
  // the view model alive if Set replaces it meanwhile, and the view model is never called with mu_
  // held.
  if (auto app = App()) app->SetWakeLockActive(active);
}

void FirstSyncScreens::Reset() {
  if (auto onboarding = Onboarding()) onboarding->ResetSyncState();
  if (auto sync = sync_.sync()) sync->SetLastError(std::nullopt);
}

void FirstSyncScreens::SetStageInProgress(std::string_view id) {
  if (auto onboarding = Onboarding()) onboarding->SetStageInProgress(id);
}

void FirstSyncScreens::SetStageCount(std::string_view id, int32_t count) {
  if (auto onboarding = Onboarding()) onboarding->SetStageCount(id, count);
}

void FirstSyncScreens::SetStageDone(std::string_view id, int32_t count) {
  if (auto onboarding = Onboarding()) onboarding->SetStageDone(id, count);
}

void FirstSync::Run(const base::Context& ctx) {
  // Set up before the wake lock is taken, so that an exception from any later step still releases
  // it.
  const base::ScopeExit at_end([this] {
    p_.progress.SetWakeLockActive(false);
    p_.handle_session_invalidation();
  });
  p_.progress.SetWakeLockActive(true);
  p_.progress.Reset();
  // Held for the whole run, because the remote part gets only a raw pointer.
  const std::shared_ptr<screens::OnboardingViewModel> onboarding = p_.progress.Onboarding();
  p_.remote_sync(ctx, onboarding.get());

  p_.progress.SetStageInProgress(kImportStage);
  p_.progress.SetStageDone(kImportStage, Import());
  if (auto done = p_.repo->SetSetting(ctx, app::setting::kSyncOnboardingDone, "true"); !done) {
    p_.logger.Warn("initial sync: SetSetting OnboardingDone failed", "err", done.error());
  }
}

int32_t FirstSync::Import() {
  int32_t handled = 0;
  std::string cursor;
  while (true) {
    auto page = p_.pages(cursor);
    if (!page) {
      p_.logger.Warn("initial sync: GetLocalMediaPage failed", "err", page.error());
      break;
    }
    // The check above was for a failed fetch; this one is for a host without pages, or an empty
    // page.
    if (!*page || (*page)->count() == 0) break;
    TakeIn(**page, handled);
    // Tested after TakeIn, so the last page still counts: if cursor "a" returns a page whose next
    // cursor is "a", that page is taken in once and the loop ends.
    if ((*page)->next_cursor().empty() || (*page)->next_cursor() == cursor) break;
    cursor = (*page)->next_cursor();
  }
  return handled;
}

void FirstSync::TakeIn(const ::platform::LocalMediaItems& page, int32_t& handled) {
  for (int i = 0; i < page.items_size(); ++i) {
    base::CancellableContext item_ctx = base::WithCancel(p_.background);
    auto added = p_.intake.AddPlatformLocalMediaItem(item_ctx.ctx, &page.items(i));
    item_ctx.cancel();
    if (!added) {
      p_.logger.Warn("initial sync: AddLocalMediaItemWithFileName failed", "err", added.error());
    }
    // Failed items count as well, so the number shown is of items handled, not of items added.
    ++handled;
    // `i` restarts with each page: a first page of 250 items reports 1, 101 and 201, and the full
    // 250 appears with the next page or when the stage is done.
    if (i % 100 == 0) p_.progress.SetStageCount(kImportStage, handled);
  }
}

}  // namespace brendolax::intake
