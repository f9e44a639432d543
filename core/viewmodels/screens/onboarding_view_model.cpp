/*
 * Leads the first start through three phases: media permission, backup mode and syncing. The
 * screen's events move the phase forward, and entering the last one calls the delegate, which runs
 * the synchronisation and reports back through the stage setters. Those setters find a stage by
 * id, change its status or count label and push a state. Counts are kept apart from the stages, so
 * a label can be built from an earlier count or from two of them.
 */
#include "core/viewmodels/screens/onboarding_view_model.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/viewmodels/screens/count_text.h"
#include "core/viewmodels/screens/fill_template.h"
#include "core/viewmodels/screens/mutate.h"

namespace brendolax::screens {
namespace {

// No stage has this id; the count appears only within the label of the collections stage.
constexpr std::string_view kCollectionsMediaKey = "collectionsmedia";

// Counts are shown as 32-bit numbers; a sum beyond them stays at the limit.
int32_t SaturatedSum(int32_t a, int32_t b) {
  // Added in 64 bits, where two 32-bit values cannot overflow: 2147483647 + 1 is clamped back to
  // 2147483647.
  return static_cast<int32_t>(std::clamp<int64_t>(
      int64_t{a} + b, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

OnboardingViewModel::OnboardingViewModel(Translate translate, bool import)
    : vm_([this] { return RenderLocked(); }),
      translate_(std::move(translate)),
      stages_(DefaultStages(import)),
      do_import_(import) {}

std::vector<OnboardingViewModel::Stage> OnboardingViewModel::DefaultStages(bool import) const {
  static constexpr std::pair<std::string_view, std::string_view> kStages[] = {
      {"search", "initial_sync.stage.search"},
      {"media", "initial_sync.stage.media"},
      {"collections", "initial_sync.stage.collections"},
      {"labels", "initial_sync.stage.labels"},
      {"import", "initial_sync.onboarding.import_scanning"},
  };
  std::vector<Stage> stages;
  for (const auto& [id, label_key] : kStages) {
    // Without import, "labels" becomes the last stage, and SetStageDone takes the last one as the
    // end of onboarding.
    if (id == "import" && !import) continue;
    stages.push_back({std::string(id), translate_(label_key)});
  }
  return stages;
}

OnboardingState OnboardingViewModel::RenderLocked() const {
  OnboardingState state;
  for (const Stage& stage : stages_) {
    OnboardingStage* s = state.add_stages();
    s->set_id(stage.id);
    s->set_label(stage.label);
    s->set_status(stage.status);
    s->set_count_label(stage.count_label);
  }
  state.set_onboarding_phase(phase_);
  state.set_permission_status(permission_);
  return state;
}

void OnboardingViewModel::SetAppViewModel(viewmodels::AppNavigator* app) {
  // The pointer is borrowed, so the navigator must outlive its use here; null turns navigation
  // off.
  auto lock = vm_.Lock();
  app_ = app;
}

void OnboardingViewModel::SetDelegate(std::shared_ptr<OnboardingDelegate> delegate) {
  {
    // The block ends the lock before Reset, which takes it again.
    auto lock = vm_.Lock();
    delegate_ = std::move(delegate);
  }
  Reset();
}

void OnboardingViewModel::Reset() {
  auto lock = vm_.Lock();
  stages_ = DefaultStages(do_import_);
  phase_ = ONBOARDING_PHASE_PERMISSION;
  permission_ = PERMISSION_STATUS_NOT_DETERMINED;
  const std::shared_ptr<OnboardingDelegate> delegate = delegate_;
  vm_.NotifyChange(std::move(lock));
  // Asked with the lock released. Full access granted earlier skips the question, and a second
  // state then shows the backup choice.
  if (delegate && delegate->GetGrantedMediaPermission() == "fullAccess") {
    ApplyPermission(PERMISSION_STATUS_GRANTED_FULL);
  }
}

void OnboardingViewModel::ResetSyncState() {
  // Phase and permission stay; only the stages return to their initial state.
  Mutate(vm_, [&] { stages_ = DefaultStages(do_import_); });
}

void OnboardingViewModel::HandleEvent(const OnboardingEvent& event) {
  if (event.has_permission_status()) return ApplyPermission(event.permission_status());
  if (!event.has_button_pressed()) return;
  const std::string& button = event.button_pressed().button();
  if (button != "backupmode_manual" && button != "backupmode_automatic") return;
  std::shared_ptr<OnboardingDelegate> delegate;
  {
    auto lock = vm_.Lock();
    delegate = delegate_;
  }
  // The mode must be set first: StartSync returns only when the synchronisation has ended.
  if (delegate) delegate->SetBackupMode(button == "backupmode_automatic");
  StartSync(vm_.Lock());
}

void OnboardingViewModel::ApplyPermission(::PermissionStatus status) {
  auto lock = vm_.Lock();
  permission_ = status;
  // Past the permission step a new status is only stored, so it cannot start the synchronisation a
  // second time.
  if (phase_ != ONBOARDING_PHASE_PERMISSION) return;
  // Limited access is enough to go on. Any other status skips the backup choice and starts syncing
  // at once.
  if (status == PERMISSION_STATUS_GRANTED_FULL || status == PERMISSION_STATUS_GRANTED_LIMITED) {
    phase_ = ONBOARDING_PHASE_BACKUP_MODE;
    return vm_.NotifyChange(std::move(lock));
  }
  // Without access to the library there is nothing to import, now or after a reset.
  do_import_ = false;
  stages_ = DefaultStages(false);
  StartSync(std::move(lock));
}

void OnboardingViewModel::StartSync(Lock lock) {
  phase_ = ONBOARDING_PHASE_SYNCING;
  const std::shared_ptr<OnboardingDelegate> delegate = delegate_;
  // The new phase is pushed and the lock released before the long delegate call, whose stage
  // setters need the same lock.
  vm_.NotifyChange(std::move(lock));
  if (delegate) delegate->StartSync();
}

// The pointer leads into stages_, so it holds only under the lock and until the stages are
// rebuilt. An unknown id gives null, which callers treat as nothing to update.
OnboardingViewModel::Stage* OnboardingViewModel::FindStageLocked(std::string_view id) {
  auto it = std::ranges::find(stages_, id, &Stage::id);
  return it == stages_.end() ? nullptr : &*it;
}

int32_t OnboardingViewModel::StoredCountLocked(std::string_view id) const {
  auto it = stage_counts_.find(id);
  return it == stage_counts_.end() ? 0 : it->second;
}

std::string OnboardingViewModel::CountLabelLocked(std::string_view id, int32_t count) const {
  if (count <= 0) return "";
  if (id == "collections") {
    const int32_t media = StoredCountLocked(kCollectionsMediaKey);
    // With 3 collections and no media count yet, the text names only the 3; once 40 media are
    // stored, it names both.
    if (media <= 0) {
      return FillTemplate(translate_("initial_sync.onboarding.collection_count"),
                          {FormatCount(count)});
    }
    return FillTemplate(translate_("initial_sync.onboarding.collection_media_count"),
                        {FormatCount(count), FormatCount(media)});
  }
  if (id == "labels") {
    return FillTemplate(translate_("initial_sync.onboarding.labels_count"), {FormatCount(count)});
  }
  return FillTemplate(translate_("initial_sync.stage.count"), {FormatCount(count)});
}

void OnboardingViewModel::SetStageCountLocked(std::string_view id, int32_t count) {
  // Stored even if no stage has the id, so later diffs still have a base.
  stage_counts_.insert_or_assign(std::string(id), count);
  if (Stage* stage = FindStageLocked(id)) stage->count_label = CountLabelLocked(id, count);
}

void OnboardingViewModel::SetStageInProgress(std::string_view id) {
  Mutate(vm_, [&] {
    if (Stage* stage = FindStageLocked(id)) stage->status = INITIAL_SYNC_STAGE_STATUS_IN_PROGRESS;
  });
}

void OnboardingViewModel::SetStageCount(std::string_view id, int32_t count) {
  Mutate(vm_, [&] { SetStageCountLocked(id, count); });
}

void OnboardingViewModel::AddStageCountDiffVolatile(std::string_view id, int32_t diff) {
  Mutate(vm_, [&] {
    if (Stage* stage = FindStageLocked(id)) {
      // The sum is shown but not stored: with 10 stored, diffs of 5 and then 7 show 15 and then
      // 17.
      stage->count_label = CountLabelLocked(id, SaturatedSum(StoredCountLocked(id), diff));
    }
  });
}

void OnboardingViewModel::AddStageCountDiffPersist(std::string_view id, int32_t diff) {
  // Here the sum becomes the new base: from 10, diffs of 5 and then 7 give 15 and then 22.
  Mutate(vm_, [&] { SetStageCountLocked(id, SaturatedSum(StoredCountLocked(id), diff)); });
}

void OnboardingViewModel::SetMediaCounts(int32_t media, int32_t labels, int32_t faces) {
  Mutate(vm_, [&] {
    // Labels and faces are used for this text only; the media count alone is kept for later diffs.
    stage_counts_.insert_or_assign("media", media);
    if (Stage* stage = FindStageLocked("media")) {
      stage->count_label =
          FillTemplate(translate_("initial_sync.onboarding.media_count"),
                       {FormatCount(media), FormatCount(labels), FormatCount(faces)});
    }
  });
}

void OnboardingViewModel::SetCollectionMediaCount(int32_t count) {
  Mutate(vm_, [&] {
    stage_counts_.insert_or_assign(std::string(kCollectionsMediaKey), count);
    if (Stage* stage = FindStageLocked("collections")) {
      // A collection count that was never reported is taken as 0.
      stage->count_label =
          FillTemplate(translate_("initial_sync.onboarding.collection_media_count"),
                       {FormatCount(StoredCountLocked("collections")), FormatCount(count)});
    }
  });
}

void OnboardingViewModel::SetStageDone(std::string_view id, int32_t count) {
  Mutate(vm_, [&] {
    if (Stage* stage = FindStageLocked(id)) {
      stage->status = INITIAL_SYNC_STAGE_STATUS_DONE;
      // A count of zero or less keeps the label shown so far.
      if (count > 0) stage->count_label = CountLabelLocked(id, count);
    }
    // The list is never empty, so back() is valid. Finishing its last stage opens the main grid,
    // whatever the status of the others.
    if (app_ && id == stages_.back().id) app_->NavigateTo("/maingrid", "", true);
  });
}

void OvmIndexObserver::SetPending(const std::string&, int64_t count) {
  // Each update pushes a whole state, so only multiples of 100 pass: at 250 pending the label
  // still shows the figure for 200 or 300, whichever came last.
  if (count % 100 == 0) onboarding_.SetStageCount("labels", static_cast<int32_t>(count));
}

}  // namespace brendolax::screens
